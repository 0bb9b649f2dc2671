// The 128-bit vector variant: 128 blocks at a time in the vector type of GCC and Clang, which the
// compiler maps to SSE2 on x86-64, NEON on arm64 and the vector facility on IBM Z (this file alone
// is compiled for z13 there; the engine calls it only where the kernel reports the facility).

#include <cstddef>
#include <cstdint>

#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__s390x__)
#include <vecintrin.h>
#endif

#include "des/bitslice_core.h"
#include "des/reference_gates.h"
#include "des/variants.h"
#include "des/vector_ops.h"

namespace tarvik::des {
namespace {

// The narrowest elements the target shuffles between two vectors in one instruction: bytes with
// NEON (TRN1, TRN2), 32-bit elements with SSE2; none on a big-endian target, whose columns
// move by shifts (see vector_ops.h).
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kSmallestShuffle = 64;
#elif defined(__aarch64__)
constexpr int kSmallestShuffle = 8;
#else
constexpr int kSmallestShuffle = 32;
#endif

struct Ops : VectorOps<Ops, Words2, kSmallestShuffle> {
  static constexpr CircuitKind kCircuits = rowNamed("vector128").circuits;

  /// BSL on arm64 and VSEL on IBM Z, where the circuits use it (see kVector128Circuits).
  static Lane select(Lane off, Lane on, Lane selector) {
#if defined(__aarch64__)
    return (Lane)vbslq_u64((uint64x2_t)selector, (uint64x2_t)on, (uint64x2_t)off);
#elif defined(__s390x__)
    return (Lane)vec_sel((__vector unsigned long long)off, (__vector unsigned long long)on,
                         (__vector unsigned long long)selector);
#else
    return ReferenceGates::select(off, on, selector);
#endif
  }
};

}  // namespace

void decryptVector128(const std::uint64_t* roundKeys, unsigned char* chain,
                      unsigned char* workspace, const unsigned char* in, unsigned char* out,
                      std::size_t blockCount) {
  static_assert(BitslicedCbc<Ops>::kBatchBlocks == rowNamed("vector128").batchBlocks);
  BitslicedCbc<Ops>::decryptBlocks(roundKeys, chain, workspace, in, out, blockCount);
}

}  // namespace tarvik::des
