// The AVX2 variant for processors that also have GFNI: 256 blocks at a time, as the AVX2 variant,
// with the bits moved into and out of bit planes by one GF2P8AFFINEQB a lane where that variant
// shifts and masks. This file alone is compiled with AVX2 and GFNI enabled; the engine calls it
// only where the processor has both and the operating system saves the AVX registers.

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "des/bitslice_core.h"
#include "des/variants.h"
#include "des/vector_ops.h"

namespace tarvik::des {
namespace {

struct Ops : VectorOps<Ops, Words4, 8> {
  static constexpr CircuitKind kCircuits = rowNamed("avx2_gfni").circuits;

  static constexpr bool kFlipsBitSquares = true;
  /// GF2P8AFFINEQB multiplies each byte of its first operand by the 8 x 8 bit matrix in the
  /// word of its second: result bit i of byte j is the parity of matrix byte 7 - i and byte j.
  /// With the lane as the matrix and byte j being bit 7 - j alone, bit i of byte j is bit 7 - j
  /// of byte 7 - i: byte u, bit v goes to byte 7 - v, bit 7 - u, which in columns (column
  /// 8 * i + b is byte 7 - i, bit 7 - b of the word) is the reflection that the core asks for.
  static Lane flipBitSquares(Lane lane) {
    const __m256i unitBytes = _mm256_set1_epi64x(0x0102040810204080);
    return (Lane)_mm256_gf2p8affine_epi64_epi8(unitBytes, (__m256i)lane, 0);
  }
};

}  // namespace

void decryptAvx2Gfni(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                     const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == rowNamed("avx2_gfni").batchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des
