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
  static Lane load(const std::uint64_t* words) { return *words; }
  static void store(std::uint64_t* words, Lane lane) { *words = lane; }
  static Lane broadcast(std::uint64_t word) { return word; }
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

void decryptBlocks(const std::uint64_t* roundKeys, std::uint64_t& chain, const unsigned char* in,
                   unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == kBatchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, in, out, blockCount);
}

}  // namespace tarvik::des::portable
