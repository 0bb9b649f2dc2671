// The AVX-512 variant: 1,024 blocks at a time, in pairs of registers. This file alone is compiled
// with AVX-512 (the foundation set) enabled; the engine calls it only where the processor has it
// and the operating system saves its registers.

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "des/bitslice_core.h"
#include "des/paired_lanes.h"
#include "des/variants.h"
#include "des/vector_ops.h"

namespace tarvik::des {
namespace {

/// The three-input gates are VPTERNLOGQ, whose immediate is the gate's truth table in the order
/// ReferenceGates reads it: this one instruction is all that sets these circuits apart from the
/// reference.
static_assert(rowNamed("avx512").circuits == CircuitKind::Lut3,
              "VPTERNLOGQ is what this variant is for");

struct Register : VectorOps<Register, Words8, 32> {};

/// Each lane is two registers, so that every gate is two independent instructions: a gate's
/// result comes some cycles after it starts, and the S-boxes of one register alone leave the
/// vector units waiting (doc/des-engine.md has what it measured).
struct Ops : PairedLanes<Ops, Register> {
  static constexpr CircuitKind kCircuits = rowNamed("avx512").circuits;

  template <unsigned Table>
  static Lane lut3(Lane x, Lane y, Lane z) {
    return {lut3Half<Table>(x.first, y.first, z.first),
            lut3Half<Table>(x.second, y.second, z.second)};
  }

private:
  template <unsigned Table>
  static Words8 lut3Half(Words8 x, Words8 y, Words8 z) {
    return (Words8)_mm512_ternarylogic_epi64((__m512i)x, (__m512i)y, (__m512i)z, Table);
  }
};

}  // namespace

void decryptAvx512(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                   const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == rowNamed("avx512").batchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des
