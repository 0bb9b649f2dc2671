// The portable variant: 128 blocks at a time in pairs of 64-bit integers, on any processor and
// compiler.

#include <cstddef>
#include <cstdint>

#include "des/bitslice_core.h"
#include "des/paired_lanes.h"
#include "des/portable_lanes.h"
#include "des/variants.h"

namespace tarvik::des {
namespace {

/// Each lane is two integers, so that every gate is two independent instructions and the
/// processor's integer units find twice the gates ready at a time (doc/des-engine.md has what it
/// measured).
struct Ops : PairedLanes<Ops, PortableLanes> {
  static constexpr CircuitKind kCircuits = rowNamed("portable").circuits;
};

}  // namespace

void decryptPortable(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                     const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == rowNamed("portable").batchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des
