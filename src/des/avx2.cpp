// The AVX2 variant: 256 blocks at a time. This file alone is compiled with AVX2 enabled; the
// engine calls it only where the processor has AVX2.

#include <cstddef>
#include <cstdint>

#include "des/bitslice_core.h"
#include "des/variants.h"
#include "des/vector_ops.h"

namespace tarvik::des {
namespace {

struct Ops : VectorOps<Ops, Words4, 8> {
  static constexpr CircuitKind kCircuits = rowNamed("avx2").circuits;
};

}  // namespace

void decryptAvx2(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                 const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == rowNamed("avx2").batchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des
