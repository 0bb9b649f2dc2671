#pragma once
// The lane operations of one 64-bit integer, 64 blocks, on any processor and compiler: the halves
// of the portable variant's lanes. Everything but the S-box circuits; see bitslice_core.h.

#include <cstddef>
#include <cstdint>

namespace tarvik::des {

struct PortableLanes {
  using Lane = std::uint64_t;
  static constexpr std::size_t kWords = 1;
  // Words are built from bytes with shifts, whatever the processor's byte order: DES bit d is
  // column d.
  static constexpr std::size_t kBitOfColumn = 0;
  static constexpr int kSmallestShuffle = 64;  // none: every transposition step shifts
  static constexpr bool kFlipsBitSquares = false;
  static Lane loadRow(const unsigned char* bytes) {
    Lane word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      word = word << 8U | bytes[i];
    }
    return word;
  }
  static void storeRow(unsigned char* bytes, Lane word) {
    for (std::size_t i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(word >> (56U - 8U * i));
    }
  }
  static Lane broadcast(std::uint64_t word) { return word; }
  static Lane broadcastAt(const std::uint64_t* word) { return *word; }
  template <int N>
  static Lane shiftLeft(Lane lane) {
    return lane << static_cast<unsigned>(N);
  }
  template <int N>
  static Lane shiftRight(Lane lane) {
    return lane >> static_cast<unsigned>(N);
  }
};

}  // namespace tarvik::des
