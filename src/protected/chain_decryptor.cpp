#include "protected/chain_decryptor.h"

#include <algorithm>
#include <array>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tarvik {
namespace {

// Fetched once: an implicit fetch on every pass costs a provider look-up. Null when no provider
// offers the cipher.
const EVP_CIPHER* twoKeyTripleDesCbc() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
  return cipher;
}

/// The chain in an OpenSSL cipher context.
class OpensslChain final : public ChainDecryptor {
public:
  using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

  /// Returns nullptr when the crypto library cannot set the cipher up.
  static std::unique_ptr<ChainDecryptor> create(const FileKeys& keys) {
    Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = twoKeyTripleDesCbc();
    if (!context || cipher == nullptr) {
      return nullptr;
    }
    std::array<unsigned char, 16> key{};
    std::copy(keys.k1().begin(), keys.k1().end(), key.begin());
    std::copy(keys.k2().begin(), keys.k2().end(), key.begin() + 8);
    // Two-key triple DES runs K1, K2, K1. It does no weak-key check, and DES ignores the parity
    // bits, so these keys give the same bytes as the classic unchecked key schedules. With
    // padding off the context holds nothing back and carries the chain across calls.
    const bool ready =
        EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), keys.iv().data()) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ready) {
      return nullptr;
    }
    return std::make_unique<OpensslChain>(std::move(context));
  }

  explicit OpensslChain(Context context) : context_(std::move(context)) {}

  bool decrypt(const unsigned char* in, unsigned char* out, std::size_t size) override {
    if (size == 0) {
      return true;
    }
    int written = 0;
    return EVP_DecryptUpdate(context_.get(), out, &written, in, static_cast<int>(size)) == 1 &&
           static_cast<std::size_t>(written) == size;
  }

private:
  Context context_;
};

/// The chain on a bitsliced variant, which cannot fail once made.
class BitslicedChain final : public ChainDecryptor {
public:
  explicit BitslicedChain(std::unique_ptr<des::CbcDecryptor> chain) : chain_(std::move(chain)) {}

  bool decrypt(const unsigned char* in, unsigned char* out, std::size_t size) override {
    chain_->decrypt(in, out, size / des::Block().size());
    return true;
  }

private:
  std::unique_ptr<des::CbcDecryptor> chain_;
};

}  // namespace

std::unique_ptr<ChainDecryptor> ChainDecryptor::create(const FileKeys& keys, des::Engine engine) {
  if (engine == des::Engine::openssl()) {
    return OpensslChain::create(keys);
  }
  auto chain = des::CbcDecryptor::create(engine, keys.k1(), keys.k2(), keys.iv());
  if (!chain) {
    return nullptr;
  }
  return std::make_unique<BitslicedChain>(std::move(chain));
}

}  // namespace tarvik
