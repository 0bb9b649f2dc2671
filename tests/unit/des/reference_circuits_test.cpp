// The bit-select and three-input circuits run through the whole cipher on the reference gates,
// on every processor: the variants that run them with NEON, IBM Z or AVX-512 instructions differ
// from these only in the gate instructions, which the S-box tests and those variants' own tests
// cover where the processor has them. So does the transposition that flips 8 x 8 squares of
// bits, which the AVX2 variant with GFNI does in one instruction, here done bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "des/bitslice_core.h"
#include "des/internals.h"
#include "des/portable_lanes.h"
#include "des/reference_gates.h"
#include "support/openssl_des.h"
#include "support/test_support.h"

namespace tarvik::des {
namespace {

using testing::Bytes;

template <CircuitKind Kind>
struct ReferenceOps : PortableLanes, ReferenceGates {
  static constexpr CircuitKind kCircuits = Kind;
};

/// The square flip that the core asks of lanes that have it, bit by bit: column 8 * i + b (column
/// 0 the most significant bit) goes to column 8 * (7 - b) + 7 - i.
struct SquareFlippingOps : ReferenceOps<CircuitKind::TwoInput> {
  static constexpr bool kFlipsBitSquares = true;
  static Lane flipBitSquares(Lane lane) {
    Lane flipped = 0;
    for (unsigned i = 0; i < 8; ++i) {
      for (unsigned b = 0; b < 8; ++b) {
        const unsigned from = 8 * i + b;
        const unsigned to = 8 * (7 - b) + 7 - i;
        flipped |= (lane >> (63 - from) & 1U) << (63 - to);
      }
    }
    return flipped;
  }
};

struct alignas(kWorkspaceAlignment) Workspace {
  unsigned char bytes[kWorkspaceBytes];
};

Bytes randomBytes(std::mt19937& generator, std::size_t size) {
  Bytes bytes(size);
  for (unsigned char& byte : bytes) {
    byte = static_cast<unsigned char>(generator());
  }
  return bytes;
}

template <typename Ops>
void expectDecryptsAsOpenssl(std::size_t blocks) {
  // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same cases on every run
  std::mt19937 generator(static_cast<unsigned>(blocks));
  const Bytes key = randomBytes(generator, 16);
  const Bytes iv = randomBytes(generator, 8);
  const Bytes ciphertext = randomBytes(generator, blocks * 8);
  Block k1{};
  Block k2{};
  Block chain{};
  std::copy_n(key.begin(), 8, k1.begin());
  std::copy_n(key.begin() + 8, 8, k2.begin());
  std::copy_n(iv.begin(), 8, chain.begin());
  std::vector<std::uint64_t> roundKeys(kRoundKeyWords);
  writeRoundKeys(k1, k2, roundKeys.data());
  const auto workspace = std::make_unique<Workspace>();
  Bytes clear(ciphertext.size());
  BitslicedCbc<Ops>::decryptBlocks(roundKeys.data(), chain.data(), workspace->bytes,
                                   ciphertext.data(), clear.data(), blocks);
  EXPECT_EQ(clear, testing::decryptWithOpenssl(key, iv, ciphertext)) << blocks << " blocks";
}

// A partial batch, a whole one, and more than one with a rest.
constexpr std::size_t kLengths[] = {1, 63, 64, 200};

TEST(ReferenceCircuits, BitSelectCircuitsDecryptAsOpenssl) {
  for (const std::size_t blocks : kLengths) {
    expectDecryptsAsOpenssl<ReferenceOps<CircuitKind::BitSelect>>(blocks);
  }
}

TEST(ReferenceCircuits, ThreeInputCircuitsDecryptAsOpenssl) {
  for (const std::size_t blocks : kLengths) {
    expectDecryptsAsOpenssl<ReferenceOps<CircuitKind::Lut3>>(blocks);
  }
}

TEST(ReferenceCircuits, TranspositionThatFlipsSquaresDecryptsAsOpenssl) {
  for (const std::size_t blocks : kLengths) {
    expectDecryptsAsOpenssl<SquareFlippingOps>(blocks);
  }
}

}  // namespace
}  // namespace tarvik::des
