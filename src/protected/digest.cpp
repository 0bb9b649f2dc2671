/*
 * Streams clear content through an OpenSSL digest context. start fetches the SHA-1 or SHA-512
 * algorithm and initialises a context, update feeds it bytes, and finish writes the result into a
 * HashBytes. digestsMatch then compares two digests in time that depends on their sizes alone.
 */
#include "protected/digest.h"

#include <openssl/crypto.h>

namespace tarvik {
namespace {

// Fetched once per run: an implicit fetch on every initialisation costs a provider look-up.
// Null when no provider offers the digest.
const EVP_MD* fetchDigest(DigestKind kind) {
  // Both algorithms are fetched on the first call, whichever kind it asks for; the function-local
  // statics are initialised once and never freed.
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  return kind == DigestKind::Sha512 ? sha512 : sha1;
}

}  // namespace

ContentDigest::ContentDigest(Context context) : context_(std::move(context)) {}

std::unique_ptr<ContentDigest> ContentDigest::start(DigestKind kind) {
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const EVP_MD* digest = fetchDigest(kind);
  if (!context || digest == nullptr || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
    return nullptr;
  }
  return std::unique_ptr<ContentDigest>(new ContentDigest(std::move(context)));
}

bool ContentDigest::update(const unsigned char* data, std::size_t size) {
  return EVP_DigestUpdate(context_.get(), data, size) == 1;
}

bool ContentDigest::finish(HashBytes& digest) {
  static_assert(HashBytes::kCapacity >= EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest.data.data(), &size) != 1) {
    return false;
  }
  digest.size = size;
  return true;
}

bool digestsMatch(const HashBytes& a, const HashBytes& b) {
  return a.size == b.size && CRYPTO_memcmp(a.data.data(), b.data.data(), a.size) == 0;
}

}  // namespace tarvik
