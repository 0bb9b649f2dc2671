#pragma once
// The bitsliced variants of the engine: the table below, one row each. A variant is its file,
// src/des/NAME.cpp, which supplies the lane operations of its instruction set to the core
// (bitslice_core.h) and is compiled for that set alone; its row here; and its row in
// cmake/des_engines.cmake, which compiles the file in and defines TARVIK_DES_<NAME> for the row.
//
// Only plain pointers and integers cross from a variant's file to the rest: no inline function or
// template instantiated with the same arguments is shared between files compiled for different
// sets.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "des/circuit_kind.h"

namespace tarvik::des {

/// The working memory of one batch, which the caller allocates once for a whole chain and
/// wipes when it is done with: enough for the widest variant (24 KiB with AVX-512), aligned for
/// its registers. It lives on the heap, so that a small stack never decides whether a run can
/// finish.
constexpr std::size_t kWorkspaceBytes = std::size_t{24} * 1024;
constexpr std::size_t kWorkspaceAlignment = 64;

/// A variant's entry point. Decrypts `blockCount` blocks from `in` to `out` (the same area or
/// apart) in CBC mode under `roundKeys` (the 48 x 48 round-key masks), starting from the 8-byte
/// chaining value `chain` (the previous ciphertext block) and leaving in it the last ciphertext
/// block, with `workspace` (kWorkspaceBytes, kWorkspaceAlignment) as its working memory. A final
/// partial batch is padded; the padding's output is thrown away.
using DecryptBlocks = void(const std::uint64_t* roundKeys, unsigned char* chain,
                           unsigned char* workspace, const unsigned char* in, unsigned char* out,
                           std::size_t blockCount);

/// One bitsliced variant: a row of the table.
struct Variant {
  /// As the build option TARVIK_DES_ENGINES spells it, and as its file is named.
  const char* name;
  /// The blocks one batch holds: 64 for each 64-bit word of its lanes.
  std::size_t batchBlocks;
  /// The registers (integers or vectors) of one lane: each gate is that many instructions.
  int laneRegisters;
  /// The S-box circuits it runs; its file takes them from here.
  CircuitKind circuits;
  /// Whether this processor, and the operating system for the registers it must save, can run it.
  bool (*processorRuns)();
  DecryptBlocks* decryptBlocks;
};

// The rows' processor checks, compiled for every processor (processor.cpp).
bool anyProcessor();
bool hasVectorUnit128();
bool hasAvx2();
bool hasAvx2Gfni();
bool hasAvx512();

// The rows' entry points, each in the file named after its row.
DecryptBlocks decryptPortable;
DecryptBlocks decryptVector128;
DecryptBlocks decryptAvx2;
DecryptBlocks decryptAvx2Gfni;
DecryptBlocks decryptAvx512;

#if defined(__aarch64__) || defined(__s390x__)
/// NEON and the IBM Z vector facility have a bit-select (BSL, VSEL); SSE2 has none.
constexpr CircuitKind kVector128Circuits = CircuitKind::BitSelect;
#else
constexpr CircuitKind kVector128Circuits = CircuitKind::TwoInput;
#endif

/// Every variant this build holds, from the narrowest to the widest, and of one width the one
/// that asks less of the processor first: the order in which the choice gives way and a call
/// hands its rest on. A list rather than an array, since a build may
/// hold none.
inline constexpr std::initializer_list<Variant> kVariants = {
#ifdef TARVIK_DES_PORTABLE
    {"portable", 128, 2, CircuitKind::TwoInput, &anyProcessor, &decryptPortable},
#endif
#ifdef TARVIK_DES_VECTOR128
    {"vector128", 128, 1, kVector128Circuits, &hasVectorUnit128, &decryptVector128},
#endif
#ifdef TARVIK_DES_AVX2
    {"avx2", 256, 1, CircuitKind::TwoInput, &hasAvx2, &decryptAvx2},
#endif
#ifdef TARVIK_DES_AVX2_GFNI
    {"avx2_gfni", 256, 1, CircuitKind::TwoInput, &hasAvx2Gfni, &decryptAvx2Gfni},
#endif
#ifdef TARVIK_DES_AVX512
    {"avx512", 1024, 2, CircuitKind::Lut3, &hasAvx512, &decryptAvx512},
#endif
};

}  // namespace tarvik::des
