#include "protected/file_keys.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace tarvik {
namespace {

constexpr std::size_t kK1Offset = 0;
constexpr std::size_t kK2Offset = 8;
constexpr std::size_t kIvOffset = 12;  // overlaps K2: its first four bytes, before parity

/// Sets the lowest bit of every byte so that the byte holds an odd number of one bits.
void setOddParity(FileKeys::Block& key) {
  for (unsigned char& byte : key) {
    unsigned int ones = 0;
    for (unsigned int bits = byte >> 1U; bits != 0; bits >>= 1U) {
      ones += bits & 1U;
    }
    byte = static_cast<unsigned char>((byte & 0xFEU) | ((ones & 1U) ^ 1U));
  }
}

FileKeys::Block copyBlock(const HashBytes& hash, std::size_t offset) {
  FileKeys::Block block{};
  std::copy_n(hash.data.begin() + static_cast<std::ptrdiff_t>(offset), block.size(), block.begin());
  return block;
}

// Fetched once: an implicit fetch on every pass costs a provider look-up. Null when no provider
// offers the cipher.
const EVP_CIPHER* twoKeyTripleDesCbc() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
  return cipher;
}

}  // namespace

FileKeys::FileKeys(const HashBytes& hash)
    : k1_(copyBlock(hash, kK1Offset)),
      k2_(copyBlock(hash, kK2Offset)),
      iv_(copyBlock(hash, kIvOffset)) {
  setOddParity(k1_);
  setOddParity(k2_);
}

FileKeys::~FileKeys() {
  OPENSSL_cleanse(k1_.data(), k1_.size());
  OPENSSL_cleanse(k2_.data(), k2_.size());
  OPENSSL_cleanse(iv_.data(), iv_.size());
}

namespace {

DesEngine chooseEngine() {
  const DesEngine widest = des::widestVariant();
  return widest && des::passesKnownAnswer(*widest) ? widest : std::nullopt;
}

std::optional<DesEngine>& engineOverride() {
  static std::optional<DesEngine> engine;
  return engine;
}

}  // namespace

ChainDecryptor::ChainDecryptor(Context context) : context_(std::move(context)), engine_(nullptr) {}

ChainDecryptor::ChainDecryptor(std::unique_ptr<des::CbcDecryptor> engine)
    : context_(nullptr, &EVP_CIPHER_CTX_free), engine_(std::move(engine)) {}

ChainDecryptor::~ChainDecryptor() = default;

DesEngine ChainDecryptor::chosenEngine() {
  if (engineOverride()) {
    return *engineOverride();
  }
  static const DesEngine chosen = chooseEngine();
  return chosen;
}

void ChainDecryptor::overrideEngineForTesting(DesEngine engine) { engineOverride() = engine; }

void ChainDecryptor::stopOverridingEngineForTesting() { engineOverride().reset(); }

std::unique_ptr<ChainDecryptor> ChainDecryptor::create(const FileKeys& keys) {
  const DesEngine engine = chosenEngine();
  if (!engine) {
    return createWithOpenssl(keys);
  }
  return std::unique_ptr<ChainDecryptor>(new ChainDecryptor(
      std::make_unique<des::CbcDecryptor>(*engine, keys.k1(), keys.k2(), keys.iv())));
}

bool ChainDecryptor::decrypt(const unsigned char* in, unsigned char* out, std::size_t size) {
  if (size == 0) {
    return true;
  }
  if (engine_) {
    engine_->decrypt(in, out, size / des::Block().size());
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
