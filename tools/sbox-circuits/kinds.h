// The three kinds of circuit: their names on the command line and in the header, the seed
// recorded for each S-box, and the search that builds each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "circuit.h"

namespace sbox_circuits {

/// The three kinds of circuit, each for the instruction sets whose gates it counts one each.
enum class Kind { kTwoInput, kBitSelect, kLut3 };
constexpr int kKindCount = 3;
constexpr std::array<Kind, kKindCount> kKinds{Kind::kTwoInput, Kind::kBitSelect, Kind::kLut3};

struct KindNames {
  const char* option;    ///< in --kind
  const char* function;  ///< prefix of the S-box functions, "" for none
  const char* constant;  ///< the array of gate counts
  const char* gates;     ///< what counts one gate
};

/// The names `kind` goes by.
const KindNames& namesOf(Kind kind);

/// The seed of the circuit of kind `kind` for S-box `sbox` (0 for S1) that the header holds.
std::uint64_t recordedSeed(Kind kind, std::size_t sbox);

/// The circuit of kind `kind` that `seed` gives for `targets`, each gate in the form the header
/// writes; the same seed gives the same circuit on every platform.
Circuit buildCircuitOf(Kind kind, const Targets& targets, std::uint64_t seed);

}  // namespace sbox_circuits
