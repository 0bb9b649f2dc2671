/*
 * Looks up each kind's names and recorded seed by using the Kind value as a row index. It builds a
 * circuit by sending the kind either to the two-input search or to the three-input search with the
 * matching gate tables. The rows of kKindNames and kRecordedSeeds must stay in the order of the
 * Kind enumerators.
 */
#include "kinds.h"

#include "gate_tables.h"
#include "sbox_tables.h"
#include "search_three_input.h"
#include "search_two_input.h"

namespace sbox_circuits {
namespace {

constexpr std::array<KindNames, kKindCount> kKindNames{{
    {"two-input", "", "kTwoInputSboxGates", "AND, OR, XOR, AND-NOT and NOT"},
    {"bit-select", "select", "kBitSelectSboxGates", "those and a bit-select"},
    {"lut3", "lut3", "kLut3SboxGates", "any function of three inputs"},
}};

// The seed of the smallest circuit found by --search, for each kind and S-box.
constexpr std::array<std::array<std::uint64_t, kSboxCount>, kKindCount> kRecordedSeeds{{
    {0x2a, 0x107, 0x21a, 0xbe, 0x1fc, 0x22, 0xd0, 0x260},
    {0x11, 0x113, 0xba, 0x31, 0x3, 0x14d, 0x81, 0xb},
    {0x390, 0x11, 0x167, 0xfa, 0x3fd, 0x26, 0x5a, 0xb5},
}};

}  // namespace

const KindNames& namesOf(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::uint64_t recordedSeed(Kind kind, std::size_t sbox) {
  // There is no bounds check, so sbox must be below kSboxCount.
  return kRecordedSeeds[static_cast<std::size_t>(kind)][sbox];
}

Circuit buildCircuitOf(Kind kind, const Targets& targets, std::uint64_t seed) {
  // Built on the first call only and shared by every later call.
  static const GateTables everyFunction;
  static const GateTables bitSelect(bitSelectForms());
  switch (kind) {
    case Kind::kTwoInput:
      return buildTwoInputCircuit(targets, seed);
    case Kind::kBitSelect:
      return toGateForms(buildThreeInputCircuit(targets, seed, bitSelect), bitSelect);
    case Kind::kLut3:
      return putDyingInputFirst(buildThreeInputCircuit(targets, seed, everyFunction));
  }
  // Reached only for a value outside the enumerators, and gives an empty circuit.
  return {};
}

}  // namespace sbox_circuits
