#pragma once
// The DES tables of FIPS 46-3, numbered as there (bit 1 is the most significant bit of the first
// byte), and the 0-based index tables the bitsliced code derives from them. Data only, in plain
// arrays: files compiled for different instruction sets read them at run time, and no library
// accessor, which could be emitted once per set under one name, stands in between.

#include <cstddef>
#include <cstdint>

namespace tarvik::des::tables {

constexpr std::size_t kRounds = 16;
constexpr std::size_t kSubkeyBits = 48;

constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                           26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                           3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kKeyShifts[kRounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

/// A 0-based index table built at compile time, wrapped so that it can be returned.
template <std::size_t N>
struct IndexTable {
  std::uint8_t at[N];
};

/// `table`, numbered from 1, numbered from 0.
template <std::size_t N>
constexpr IndexTable<N> countFromZero(const std::uint8_t (&table)[N]) {
  IndexTable<N> zeroBased{};
  for (std::size_t i = 0; i < N; ++i) {
    zeroBased.at[i] = static_cast<std::uint8_t>(table[i] - 1U);
  }
  return zeroBased;
}

/// The inverse of the bit selection `table` (numbered from 1, each bit once), numbered from 0.
template <std::size_t N>
constexpr IndexTable<N> invert(const std::uint8_t (&table)[N]) {
  IndexTable<N> inverse{};
  for (std::size_t i = 0; i < N; ++i) {
    inverse.at[table[i] - 1U] = static_cast<std::uint8_t>(i);
  }
  return inverse;
}

/// The final permutation, the inverse of the initial one.
constexpr IndexTable<64> kFinalIndex = invert(kInitialPermutation);

/// S-box input bit i (six per S-box in order) is bit `at[i]` of R.
constexpr IndexTable<48> kExpansionIndex = countFromZero(kExpansion);

/// S-box output bit j (four per S-box in order) goes to bit `at[j]` of the round function's
/// output.
constexpr IndexTable<32> kSboxOutputTarget = invert(kPermutation);

/// For each round (encryption order), the key bit (1-64) behind each subkey bit.
struct SubkeyTable {
  std::uint8_t keyBit[kRounds][kSubkeyBits];
};

constexpr SubkeyTable kSubkeyKeyBits = [] {
  constexpr std::size_t kHalf = 28;
  SubkeyTable table{};
  std::size_t shift = 0;
  for (std::size_t round = 0; round < kRounds; ++round) {
    shift += kKeyShifts[round];
    std::uint8_t shifted[2 * kHalf] = {};
    for (std::size_t i = 0; i < kHalf; ++i) {
      shifted[i] = kPermutedChoice1[(i + shift) % kHalf];
      shifted[kHalf + i] = kPermutedChoice1[kHalf + (i + shift) % kHalf];
    }
    for (std::size_t k = 0; k < kSubkeyBits; ++k) {
      table.keyBit[round][k] = shifted[kPermutedChoice2[k] - 1U];
    }
  }
  return table;
}();

}  // namespace tarvik::des::tables
