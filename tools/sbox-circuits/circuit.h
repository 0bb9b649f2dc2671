// The circuit representation: every signal is its truth table over the 64 inputs of an S-box,
// and every gate one operation on signals before it. What a circuit computes is decided by
// evaluating its gates alone, never by how it was found.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sbox_circuits {

constexpr int kInputCount = 6;
constexpr int kOutputCount = 4;

/// Bit i holds a signal's value for S-box input i, whose six bits from the most significant down
/// are a1 to a6.
using TruthTable = std::uint64_t;
constexpr TruthTable kEveryInput = ~TruthTable{0};

/// The truth tables wanted of the outputs o1 to o4.
using Targets = std::array<TruthTable, kOutputCount>;

enum class Op : std::uint8_t { kAnd, kOr, kXor, kAndNot, kNot, kSelect, kLut };

/// `left op right`; kAndNot is `left & ~right` and kNot ignores `right`. kSelect is `third ?
/// right : left`, bit by bit. kLut is the three-input function whose value for input bits (l, r,
/// t) is bit 4 * l + 2 * r + t of `table`.
struct Gate {
  Op op;
  int left;
  int right;
  int third = 0;
  std::uint8_t table = 0;
};

/// Signals 0 to 5 are the inputs a1 to a6; signal kInputCount + k is the output of gate k.
struct Circuit {
  std::vector<Gate> gates;
  std::array<int, kOutputCount> outputs{};
};

/// How many of left, right and third `op` reads, in that order.
int operandCount(Op op);

/// The signals `gate` reads, left first.
std::vector<int> operandsOf(const Gate& gate);

/// The three-input function `table` (see Gate) on whole truth tables, from its minterms.
TruthTable applyTable(std::uint8_t table, TruthTable left, TruthTable right, TruthTable third);

/// The value of `gate` when signal k has the value `values[k]`.
TruthTable applyGate(const Gate& gate, const std::vector<TruthTable>& values);

/// The truth table of input `input` (0 for a1 to 5 for a6).
TruthTable inputTruthTable(int input);

/// The truth tables of the inputs a1 to a6, in that order.
std::vector<TruthTable> inputTruthTables();

/// The truth table of every signal, computed from the gates alone.
std::vector<TruthTable> evaluateCircuit(const Circuit& circuit);

/// Whether each output of `circuit`, evaluated on all 64 inputs, is its truth table in `targets`.
bool computesTargets(const Circuit& circuit, const Targets& targets);

/// The circuit without the gates that no output depends on, its signals renumbered in order.
Circuit removeUnusedGates(const Circuit& circuit);

}  // namespace sbox_circuits
