// The generator's own pseudo-random sequence, which a seed fixes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace sbox_circuits {

/// splitmix64: the same sequence on every platform, unlike the standard library's distributions.
class Prng {
public:
  explicit Prng(std::uint64_t seed) : state_(seed) {}

  /// The next 64 bits of the sequence.
  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }

  /// A number below `bound` (> 0); the slight bias of the remainder does not matter here.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }

  /// true or false, each half of the time.
  bool coin() { return (next() >> 63U) != 0; }

private:
  std::uint64_t state_;
};

/// Puts `items` in an order drawn from `prng`, the same for the same state on every platform.
template <typename Array>
void shuffle(Array& items, Prng& prng) {
  for (std::size_t i = items.size(); i > 1; --i) {
    std::swap(items[i - 1], items[static_cast<std::size_t>(prng.below(static_cast<int>(i)))]);
  }
}

}  // namespace sbox_circuits
