#pragma once
// The bit-select and three-input gates of the S-box circuits, from &, |, ^ and ~ alone: the
// reference that the instruction-set versions (NEON BSL, IBM Z VSEL, AVX-512 VPTERNLOGQ) must
// equal bit for bit, and the gates of a lane type without them.

namespace tarvik::des {

struct ReferenceGates {
  /// `selector ? on : off`, bit by bit.
  template <typename Lane>
  static Lane select(Lane off, Lane on, Lane selector) {
    return off ^ ((off ^ on) & selector);
  }

  /// The function of three inputs whose value for the bits (x, y, z) is bit 4 * x + 2 * y + z of
  /// `Table`, bit by bit: the OR of the minterms the table names.
  template <unsigned Table, typename Lane>
  static Lane lut3(Lane x, Lane y, Lane z) {
    static_assert(Table < 256, "a three-input table has 8 bits");
    Lane value = x & ~x;
    for (unsigned minterm = 0; minterm < 8; ++minterm) {
      if (((Table >> minterm) & 1U) != 0) {
        value = value | (((minterm & 4U) != 0 ? x : ~x) & ((minterm & 2U) != 0 ? y : ~y) &
                         ((minterm & 1U) != 0 ? z : ~z));
      }
    }
    return value;
  }
};

}  // namespace tarvik::des
