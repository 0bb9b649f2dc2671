#pragma once
// Lane operations on GCC vector types (GCC and Clang), for the variants whose file is compiled
// for a vector instruction set. `Tag` is a type of the including file's unnamed namespace, so
// that each file's instantiation is its own (see bitslice_core.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvik::des {

// Named outside the template: GCC drops a vector size that depends on a template parameter.
typedef std::uint64_t Words4 __attribute__((vector_size(32)));
typedef std::uint64_t Words8 __attribute__((vector_size(64)));

template <typename Tag, typename Vector>
struct VectorOps {
  using Lane = Vector;
  static constexpr std::size_t kWords = sizeof(Vector) / sizeof(std::uint64_t);

  static Lane load(const std::uint64_t* words) {
    Lane lane;
    std::memcpy(&lane, words, sizeof lane);
    return lane;
  }
  static void store(std::uint64_t* words, Lane lane) { std::memcpy(words, &lane, sizeof lane); }
  static Lane broadcast(std::uint64_t word) {
    Lane lane;
    for (std::size_t i = 0; i < kWords; ++i) {
      lane[i] = word;
    }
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
