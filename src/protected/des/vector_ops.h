#pragma once
// Lane operations on GCC vector types (GCC and Clang), for the variants whose file is compiled
// for an x86-64 vector instruction set. `Tag` is a type of the including file's unnamed
// namespace, so that each file's instantiation is its own (see bitslice_core.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__x86_64__)
#error "the vector variants are for x86-64 only; other targets build the portable one"
#endif

namespace tarvik::des {

// Named outside the template: GCC drops a vector size that depends on a template parameter.
typedef std::uint64_t Words4 __attribute__((vector_size(32)));
typedef std::uint64_t Words8 __attribute__((vector_size(64)));

template <typename Tag, typename Vector>
struct VectorOps {
  using Lane = Vector;
  static constexpr std::size_t kWords = sizeof(Vector) / sizeof(std::uint64_t);

  // Rows are moved to and from memory as they lie there: x86-64 puts the first byte of a block
  // in the least significant byte of its word, so DES bit d, numbered from the most significant
  // bit of the first byte, is column d ^ 56. The planes only come out in another order.
  static constexpr std::size_t kBitOfColumn = 56;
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
  /// One load-and-broadcast instruction a round-key bit: left to itself the compiler loads four
  /// adjacent masks at once and spreads them with lane-crossing permutations, which costs more.
  static Lane broadcastAt(const std::uint64_t* word) {
    Lane lane;
    asm("vpbroadcastq %1, %0" : "=v"(lane) : "m"(*word));
    return lane;
  }
  template <int N>
  static Lane shiftLeft(Lane lane) {
    return lane << N;
  }
  template <int N>
  static Lane shiftRight(Lane lane) {
    return lane >> N;
  }
};

}  // namespace tarvik::des
