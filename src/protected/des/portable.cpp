// The portable variant: 64 blocks at a time in 64-bit integers, on any processor and compiler.

#include <cstddef>
#include <cstdint>

#include "protected/des/bitslice_core.h"
#include "protected/des/variants.h"

namespace tarvik::des::portable {
namespace {

struct Ops {
  using Lane = std::uint64_t;
  static constexpr std::size_t kWords = 1;
  // Words are built from bytes with shifts, whatever the processor's byte order: DES bit d is
  // column d.
  static constexpr std::size_t kBitOfColumn = 0;
  static constexpr int kSmallestShuffle = 64;  // none: every transposition step shifts
  static Lane loadRow(const unsigned char* bytes) {
    Lane word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      word = word << 8U | bytes[i];
    }
    return word;
  }
  static void storeRow(unsigned char* bytes, Lane word) {
    for (std::size_t i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(word >> (56U - 8U * i));
    }
  }
  static Lane broadcast(std::uint64_t word) { return word; }
  static Lane broadcastAt(const std::uint64_t* word) { return *word; }
  template <int N>
  static Lane shiftLeft(Lane lane) {
    return lane << static_cast<unsigned>(N);
  }
  template <int N>
  static Lane shiftRight(Lane lane) {
    return lane >> static_cast<unsigned>(N);
  }
};

}  // namespace

void decryptBlocks(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                   const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == kBatchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des::portable
