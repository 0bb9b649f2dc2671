// The portable variant: 64 blocks at a time in 64-bit integers, on any processor and compiler.

#include <cstddef>
#include <cstdint>

#include "des/bitslice_core.h"
#include "des/portable_lanes.h"
#include "des/variants.h"

namespace tarvik::des {
namespace {

struct Ops : PortableLanes {
  static constexpr CircuitKind kCircuits = rowNamed("portable").circuits;
};

}  // namespace

void decryptPortable(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                     const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == rowNamed("portable").batchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des
