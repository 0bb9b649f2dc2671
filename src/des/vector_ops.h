#pragma once
// Lane operations on GCC vector types (GCC and Clang), for the variants whose file is compiled
// for a vector instruction set: AVX2 and AVX-512 on x86-64, and 128-bit vectors on any target
// (SSE2, NEON, the IBM Z vector facility). `Tag` is a type of the including file's unnamed
// namespace, so that each file's instantiation is its own (see bitslice_core.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if !defined(__BYTE_ORDER__) || \
    (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ && __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__)
#error "the vector variants need a byte order the compiler names"
#endif

namespace tarvik::des {

// Named outside the template: GCC drops a vector size that depends on a template parameter.
typedef std::uint64_t Words2 __attribute__((vector_size(16)));
typedef std::uint64_t Words4 __attribute__((vector_size(32)));
typedef std::uint64_t Words8 __attribute__((vector_size(64)));

/// The vector of `Bits`-bit elements as wide as a lane of `Bytes` bytes.
template <std::size_t Bytes, int Bits>
struct ElementVector;
template <>
struct ElementVector<16, 8> {
  typedef std::uint8_t Type __attribute__((vector_size(16)));
};
template <>
struct ElementVector<16, 16> {
  typedef std::uint16_t Type __attribute__((vector_size(16)));
};
template <>
struct ElementVector<16, 32> {
  typedef std::uint32_t Type __attribute__((vector_size(16)));
};
template <>
struct ElementVector<32, 8> {
  typedef std::uint8_t Type __attribute__((vector_size(32)));
};
template <>
struct ElementVector<32, 16> {
  typedef std::uint16_t Type __attribute__((vector_size(32)));
};
template <>
struct ElementVector<32, 32> {
  typedef std::uint32_t Type __attribute__((vector_size(32)));
};
template <>
struct ElementVector<64, 32> {
  typedef std::uint32_t Type __attribute__((vector_size(64)));
};

/// `SmallestShuffle`: the narrowest elements, in bits, that the instruction set shuffles and
/// blends in one instruction each (bytes with AVX2 and NEON, 32-bit elements with AVX-512
/// foundation and SSE2); 64 for none, where columns only move by shifts.
template <typename Tag, typename Vector, int SmallestShuffle>
struct VectorOps {
  using Lane = Vector;
  static constexpr std::size_t kWords = sizeof(Vector) / sizeof(std::uint64_t);
  static constexpr int kSmallestShuffle = SmallestShuffle;
  /// A variant whose instruction set flips squares of bits in one instruction says so.
  static constexpr bool kFlipsBitSquares = false;

  // Rows are moved to and from memory as they lie there. A little-endian processor puts the
  // first byte of a block in the least significant byte of its word, so DES bit d, numbered from
  // the most significant bit of the first byte, is column d ^ 56; a big-endian one puts it in
  // the most significant byte, where bit d is column d. The planes only come out in another
  // order.
  static constexpr std::size_t kBitOfColumn = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 56 : 0;
  static Lane loadRow(const unsigned char* bytes) {
    Lane lane;
    std::memcpy(&lane, bytes, sizeof lane);
    return lane;
  }
  static void storeRow(unsigned char* bytes, Lane lane) { std::memcpy(bytes, &lane, sizeof lane); }

  static Lane broadcast(std::uint64_t word) {
    Lane lane;
    for (std::size_t i = 0; i < kWords; ++i) {
      lane[i] = word;
    }
    return lane;
  }
  /// One load-and-broadcast instruction a round-key bit where AVX2 has one: left to itself the
  /// compiler loads four adjacent masks at once and spreads them with lane-crossing
  /// permutations, which costs more. A 128-bit lane has nothing to cross.
  static Lane broadcastAt(const std::uint64_t* word) {
#if defined(__AVX2__)
    if constexpr (sizeof(Lane) > 16) {
      Lane lane;
      asm("vpbroadcastq %1, %0" : "=v"(lane) : "m"(*word));
      return lane;
    }
#endif
    return broadcast(*word);
  }
  /// In every word of `x` and `y`, swaps the right `Shift` columns of each 2 * `Shift` of `x`
  /// with the left ones of `y`, by element shuffles instead of shifts: x86 shifts vectors on one
  /// execution port only, and the rounds need that port too. Little-endian only: there the
  /// low-order element of a pair comes first (big-endian variants shuffle nothing).
  template <int Shift>
  static void shuffleColumns(Lane& x, Lane& y) {
    static_assert(Shift < 0 || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian only");
    using Elements = typename ElementVector<sizeof(Lane), Shift>::Type;
    constexpr std::size_t kCount = sizeof(Lane) * 8 / Shift;
    const auto xElements = (Elements)x;
    const auto yElements = (Elements)y;
    x = (Lane)keepLeft(xElements, yElements, std::make_index_sequence<kCount>());
    y = (Lane)keepRight(xElements, yElements, std::make_index_sequence<kCount>());
  }

  template <int N>
  static Lane shiftLeft(Lane lane) {
    return lane << N;
  }
  template <int N>
  static Lane shiftRight(Lane lane) {
    return lane >> N;
  }

private:
  // The low-order element of a pair comes first in memory and holds its right columns. Indices
  // from sizeof...(I) on name the second vector's elements.
  template <typename Elements, std::size_t... I>
  static Elements keepLeft(Elements x, Elements y, std::index_sequence<I...>) {
    return __builtin_shufflevector(x, y, (I % 2 == 0 ? sizeof...(I) + I + 1 : I)...);
  }
  template <typename Elements, std::size_t... I>
  static Elements keepRight(Elements x, Elements y, std::index_sequence<I...>) {
    return __builtin_shufflevector(x, y, (I % 2 == 0 ? sizeof...(I) + I : I - 1)...);
  }
};

}  // namespace tarvik::des
