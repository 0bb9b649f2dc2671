#include "protected/file_keys.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace tarvik {
namespace {

constexpr std::size_t kK1Offset = 0;
constexpr std::size_t kK2Offset = 8;
constexpr std::size_t kIvOffset = 12;  // overlaps K2: its first four bytes, before parity

/// Sets the lowest bit of every byte so that the byte holds an odd number of one bits. Key bytes
/// are secret: the parity is folded by shifts and exclusive ors, with no branch on any bit.
void setOddParity(FileKeys::Block& key) {
  for (unsigned char& byte : key) {
    unsigned int bits = byte >> 1U;
    bits ^= bits >> 4U;
    bits ^= bits >> 2U;
    bits ^= bits >> 1U;
    byte = static_cast<unsigned char>((byte & 0xFEU) | ((bits & 1U) ^ 1U));
  }
}

FileKeys::Block copyBlock(const HashBytes& hash, std::size_t offset) {
  FileKeys::Block block{};
  std::copy_n(hash.data.begin() + static_cast<std::ptrdiff_t>(offset), block.size(), block.begin());
  return block;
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

}  // namespace tarvik
