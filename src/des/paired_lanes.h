#pragma once
// Lanes made of two lanes of another kind, for the variants whose own lanes leave the processor
// idle between dependent gates; see bitslice_core.h for what the operations do. Plain C++, for
// the portable variant too.

#include <cstddef>
#include <cstdint>

namespace tarvik::des {

/// Lanes of two of `Half`'s lanes, every operation done on the one and then on the other: the
/// same gates twice over, independent of each other, in one instruction stream. A processor that
/// holds too few of one S-box's gates at a time to keep its units busy then finds twice as many
/// that are ready. The first half holds a row's first words, as they lie in memory. `Tag` is a
/// type of the including file's unnamed namespace (see vector_ops.h); `Half` either such a
/// VectorOps or PortableLanes.
template <typename Tag, typename Half>
struct PairedLanes {
  using HalfLane = typename Half::Lane;
  struct Lane {
    HalfLane first;
    HalfLane second;

    friend Lane operator&(Lane x, Lane y) { return {x.first & y.first, x.second & y.second}; }
    friend Lane operator|(Lane x, Lane y) { return {x.first | y.first, x.second | y.second}; }
    friend Lane operator^(Lane x, Lane y) { return {x.first ^ y.first, x.second ^ y.second}; }
    friend Lane operator~(Lane x) { return {~x.first, ~x.second}; }
    friend Lane& operator^=(Lane& x, Lane y) {
      x.first ^= y.first;
      x.second ^= y.second;
      return x;
    }
  };

  static constexpr std::size_t kWords = 2 * Half::kWords;
  static constexpr std::size_t kBitOfColumn = Half::kBitOfColumn;
  static constexpr int kSmallestShuffle = Half::kSmallestShuffle;
  static constexpr bool kFlipsBitSquares = false;

  static Lane loadRow(const unsigned char* bytes) {
    return {Half::loadRow(bytes), Half::loadRow(bytes + sizeof(HalfLane))};
  }
  static void storeRow(unsigned char* bytes, Lane lane) {
    Half::storeRow(bytes, lane.first);
    Half::storeRow(bytes + sizeof(HalfLane), lane.second);
  }
  static Lane broadcast(std::uint64_t word) {
    const HalfLane half = Half::broadcast(word);
    return {half, half};
  }
  static Lane broadcastAt(const std::uint64_t* word) {
    const HalfLane half = Half::broadcastAt(word);
    return {half, half};
  }
  template <int Shift>
  static void shuffleColumns(Lane& x, Lane& y) {
    Half::template shuffleColumns<Shift>(x.first, y.first);
    Half::template shuffleColumns<Shift>(x.second, y.second);
  }
  template <int N>
  static Lane shiftLeft(Lane lane) {
    return {Half::template shiftLeft<N>(lane.first), Half::template shiftLeft<N>(lane.second)};
  }
  template <int N>
  static Lane shiftRight(Lane lane) {
    return {Half::template shiftRight<N>(lane.first), Half::template shiftRight<N>(lane.second)};
  }
};

}  // namespace tarvik::des
