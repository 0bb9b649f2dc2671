#include "protected/digest.h"

namespace tarvik {
namespace {

constexpr std::size_t kSha512TextLength = 128;

// Fetched once per run: an implicit fetch on every initialisation costs a provider look-up.
// Null when no provider offers the digest.
const EVP_MD* fetchDigest(std::size_t hashTextLength) {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  return hashTextLength == kSha512TextLength ? sha512 : sha1;
}

}  // namespace

ContentDigest::ContentDigest(Context context) : context_(std::move(context)) {}

std::unique_ptr<ContentDigest> ContentDigest::start(std::size_t hashTextLength) {
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const EVP_MD* digest = fetchDigest(hashTextLength);
  if (!context || digest == nullptr || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
    return nullptr;
  }
  return std::unique_ptr<ContentDigest>(new ContentDigest(std::move(context)));
}

bool ContentDigest::update(const unsigned char* data, std::size_t size) {
  return EVP_DigestUpdate(context_.get(), data, size) == 1;
}

bool ContentDigest::finishHex(std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) {
    return false;
  }
  text.clear();
  for (unsigned int i = 0; i < size; ++i) {
    text += kDigits[digest[i] >> 4U];
    text += kDigits[digest[i] & 0x0FU];
  }
  return true;
}

}  // namespace tarvik
