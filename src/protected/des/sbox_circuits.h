#pragma once
// Stand-in S-box circuits: each S-box output is the OR, over the table entries where it is one,
// of the AND of the six input literals (shared between the outputs as row and column terms).
// Correct and constant-time, but several times the gates of a minimised circuit. Bodies use only
// bitwise operators, so `Lane` may be an unsigned integer or a GCC vector type.

#include <cstddef>
#include <cstdint>

namespace tarvik::des {
namespace sbox_table {

// A plain array: read at run time in files built for different instruction sets, where a
// library accessor could be emitted once per set under one name.
constexpr std::uint8_t kTables[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

/// `value` where `bit` is one, its complement where it is zero.
template <typename Lane>
inline Lane selectLiteral(Lane value, unsigned bit) {
  return bit != 0 ? value : ~value;
}

/// S-box `S` (0-based) of FIPS 46-3: row 2*a1 + a6, column 8*a2 + 4*a3 + 2*a4 + a5, output
/// 8*o1 + 4*o2 + 2*o3 + o4. Branches only on the table, never on the inputs.
template <std::size_t S, typename Lane>
inline void evaluate(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                     Lane& o3, Lane& o4) {
  Lane columns[16];
  for (unsigned c = 0; c < 16; ++c) {
    columns[c] = selectLiteral(a2, (c >> 3U) & 1U) & selectLiteral(a3, (c >> 2U) & 1U) &
                 selectLiteral(a4, (c >> 1U) & 1U) & selectLiteral(a5, c & 1U);
  }
  Lane* outputs[4] = {&o1, &o2, &o3, &o4};
  for (unsigned k = 0; k < 4; ++k) {
    Lane output = a1 ^ a1;
    for (unsigned row = 0; row < 4; ++row) {
      Lane ones = a1 ^ a1;
      for (unsigned c = 0; c < 16; ++c) {
        if (((kTables[S][row][c] >> (3U - k)) & 1U) != 0) {
          ones = ones | columns[c];
        }
      }
      output = output | (selectLiteral(a1, row >> 1U) & selectLiteral(a6, row & 1U) & ones);
    }
    *outputs[k] = output;
  }
}

}  // namespace sbox_table

template <typename Lane>
inline void sbox1(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<0>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox2(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<1>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox3(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<2>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox4(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<3>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox5(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<4>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox6(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<5>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox7(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<6>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

template <typename Lane>
inline void sbox8(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,
                  Lane& o3, Lane& o4) {
  sbox_table::evaluate<7>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
}

}  // namespace tarvik::des
