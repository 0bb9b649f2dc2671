#include "protected/chain_decryptor.h"

#include <algorithm>
#include <array>

#include <openssl/crypto.h>

namespace tarvik {
namespace {

// Fetched once: an implicit fetch on every pass costs a provider look-up. Null when no provider
// offers the cipher.
const EVP_CIPHER* twoKeyTripleDesCbc() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
  return cipher;
}

}  // namespace

ChainDecryptor::ChainDecryptor(Context context)
    : context_(std::move(context)), bitsliced_(nullptr) {}

ChainDecryptor::ChainDecryptor(std::unique_ptr<des::CbcDecryptor> bitsliced)
    : context_(nullptr, &EVP_CIPHER_CTX_free), bitsliced_(std::move(bitsliced)) {}

ChainDecryptor::~ChainDecryptor() = default;

std::unique_ptr<ChainDecryptor> ChainDecryptor::create(const FileKeys& keys, des::Engine engine) {
  if (engine == des::Engine::openssl()) {
    return createWithOpenssl(keys);
  }
  return std::unique_ptr<ChainDecryptor>(
      new ChainDecryptor(des::CbcDecryptor::create(engine, keys.k1(), keys.k2(), keys.iv())));
}

bool ChainDecryptor::decrypt(const unsigned char* in, unsigned char* out, std::size_t size) {
  if (size == 0) {
    return true;
  }
  if (bitsliced_) {
    bitsliced_->decrypt(in, out, size / des::Block().size());
    return true;
  }
  int written = 0;
  return EVP_DecryptUpdate(context_.get(), out, &written, in, static_cast<int>(size)) == 1 &&
         static_cast<std::size_t>(written) == size;
}

std::unique_ptr<ChainDecryptor> ChainDecryptor::createWithOpenssl(const FileKeys& keys) {
  Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const EVP_CIPHER* cipher = twoKeyTripleDesCbc();
  if (!context || cipher == nullptr) {
    return nullptr;
  }
  std::array<unsigned char, 16> key{};
  std::copy(keys.k1().begin(), keys.k1().end(), key.begin());
  std::copy(keys.k2().begin(), keys.k2().end(), key.begin() + 8);
  // Two-key triple DES runs K1, K2, K1. It does no weak-key check, and DES ignores the parity
  // bits, so these keys give the same bytes as the classic unchecked key schedules. With padding
  // off the context holds nothing back and carries the chain across calls.
  const bool ready =
      EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), keys.iv().data()) == 1 &&
      EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ready) {
    return nullptr;
  }
  return std::unique_ptr<ChainDecryptor>(new ChainDecryptor(std::move(context)));
}

}  // namespace tarvik
