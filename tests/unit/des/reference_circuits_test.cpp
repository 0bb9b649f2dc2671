// The bit-select and three-input circuits run through the whole cipher on the reference gates,
// on every processor: the variants that run them with NEON, IBM Z or AVX-512 instructions differ
// from these only in the gate instructions, which the S-box tests and those variants' own tests
// cover where the processor has them.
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

template <CircuitKind Kind>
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
  BitslicedCbc<ReferenceOps<Kind>>::decryptBlocks(roundKeys.data(), chain.data(), workspace->bytes,
                                                  ciphertext.data(), clear.data(), blocks);
  EXPECT_EQ(clear, testing::decryptWithOpenssl(key, iv, ciphertext)) << blocks << " blocks";
}

// A partial batch, a whole one, and more than one with a rest.
constexpr std::size_t kLengths[] = {1, 63, 64, 200};

TEST(ReferenceCircuits, BitSelectCircuitsDecryptAsOpenssl) {
  for (const std::size_t blocks : kLengths) {
    expectDecryptsAsOpenssl<CircuitKind::BitSelect>(blocks);
  }
}

TEST(ReferenceCircuits, ThreeInputCircuitsDecryptAsOpenssl) {
  for (const std::size_t blocks : kLengths) {
    expectDecryptsAsOpenssl<CircuitKind::Lut3>(blocks);
  }
}

}  // namespace
}  // namespace tarvik::des
