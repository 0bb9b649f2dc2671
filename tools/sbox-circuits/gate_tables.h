// Three-input gates as tables: which tables a kind of gate allows, and rewriting a found circuit's
// tables into the form the header writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "circuit.h"

namespace sbox_circuits {

/// The values of three-input gate positions 0, 1 and 2 in the order of a table's bits.
constexpr std::array<unsigned, 3> kPositionTables{0xF0, 0xCC, 0xAA};

/// A gate of a restricted set written as a three-input table: `op` on the inputs in positions
/// `left`, `right` and `third` (as many as it reads).
struct GateForm {
  std::uint8_t table;
  Op op;
  int left;
  int right;
  int third;
};

/// The gates of a circuit with a bit-select: AND, OR, XOR, AND-NOT and NOT on any of the three
/// positions and the bit-select with any of them as the selector.
std::vector<GateForm> bitSelectForms();

/// For a kind of gate, the table to use where only some cells of a three-input gate are wanted:
/// the first allowed table that agrees with the wanted bits, if any does.
class GateTables {
public:
  /// Every three-input function.
  GateTables();

  /// The tables of `forms` alone.
  explicit GateTables(const std::vector<GateForm>& forms);

  /// The table whose bits in `mask` are `bits`.
  [[nodiscard]] std::optional<std::uint8_t> fit(unsigned mask, unsigned bits) const {
    const int table = fits_[mask * 256 + bits];
    return table < 0 ? std::nullopt : std::optional<std::uint8_t>(table);
  }

  /// Whether every three-input function is a gate of the set.
  [[nodiscard]] bool allowsEveryFunction() const { return forms_.empty(); }

  /// How a gate of the set computes `table`, or nothing for a set of every function.
  [[nodiscard]] std::optional<GateForm> formOf(std::uint8_t table) const;

private:
  /// Makes `table` the fit for each mask and its bits under that mask, unless a table allowed
  /// before already is.
  void allow(std::uint8_t table);

  std::vector<GateForm> forms_;
  std::vector<int> fits_ = std::vector<int>(std::size_t{256} * 256, -1);
};

/// The circuit with each three-input gate's inputs reordered, its table with them, so that the
/// first is one the gate reads for the last time where there is one. The AVX-512 instruction
/// writes its result over its first input: a first input still wanted later costs a register copy.
Circuit putDyingInputFirst(Circuit circuit);

/// The circuit with each three-input gate written as the gate of `tables` that computes it; every
/// table must be one of theirs.
Circuit toGateForms(Circuit circuit, const GateTables& tables);

}  // namespace sbox_circuits
