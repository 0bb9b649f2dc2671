#pragma once
// The entry points of the bitsliced variants, each in a file compiled for its own instruction
// set. Only plain pointers and integers cross this boundary: no inline function or template
// instantiated with the same arguments is shared between files compiled for different sets.

#include <cstddef>
#include <cstdint>

#include "des/circuit_kind.h"

namespace tarvik::des {

/// The working memory of one batch, which the caller allocates once for a whole chain and
/// wipes when it is done with: enough for the widest variant (12 KiB with AVX-512), aligned for
/// its registers. It lives on the heap, so that a small stack never decides whether a run can
/// finish.
constexpr std::size_t kWorkspaceBytes = std::size_t{12} * 1024;
constexpr std::size_t kWorkspaceAlignment = 64;

/// Decrypts `blockCount` blocks from `in` to `out` (the same area or apart) in CBC mode under
/// `roundKeys` (the 48 x 48 round-key masks), starting from the 8-byte chaining value `chain`
/// (the previous ciphertext block) and leaving in it the last ciphertext block, with `workspace`
/// (kWorkspaceBytes, kWorkspaceAlignment) as its working memory. A final partial batch is padded;
/// the padding's output is thrown away.
using DecryptBlocksFunction = void (*)(const std::uint64_t* roundKeys, unsigned char* chain,
                                       unsigned char* workspace, const unsigned char* in,
                                       unsigned char* out, std::size_t blockCount);

namespace portable {
constexpr std::size_t kBatchBlocks = 64;
constexpr CircuitKind kCircuits = CircuitKind::TwoInput;
void decryptBlocks(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                   const unsigned char* in, unsigned char* out, std::size_t blockCount);
}  // namespace portable

namespace vector128 {
constexpr std::size_t kBatchBlocks = 128;
// NEON and the IBM Z vector facility have a bit-select; SSE2 has none.
#if defined(__aarch64__) || defined(__s390x__)
constexpr CircuitKind kCircuits = CircuitKind::BitSelect;
#else
constexpr CircuitKind kCircuits = CircuitKind::TwoInput;
#endif
void decryptBlocks(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                   const unsigned char* in, unsigned char* out, std::size_t blockCount);
}  // namespace vector128

namespace avx2 {
constexpr std::size_t kBatchBlocks = 256;
constexpr CircuitKind kCircuits = CircuitKind::TwoInput;
void decryptBlocks(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                   const unsigned char* in, unsigned char* out, std::size_t blockCount);
}  // namespace avx2

namespace avx512 {
constexpr std::size_t kBatchBlocks = 512;
constexpr CircuitKind kCircuits = CircuitKind::Lut3;
void decryptBlocks(const std::uint64_t* roundKeys, unsigned char* chain, unsigned char* workspace,
                   const unsigned char* in, unsigned char* out, std::size_t blockCount);
}  // namespace avx512

}  // namespace tarvik::des
