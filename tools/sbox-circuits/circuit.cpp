/*
 * Evaluates circuits as whole truth tables, one 64-bit word per signal, and prunes them.
 * evaluateCircuit starts from the six input tables and appends each gate's value in gate order, so
 * a gate can read only signals before it. computesTargets compares the output signals with the
 * wanted tables. removeUnusedGates marks signals backwards from the outputs, then copies the gates
 * it kept with renumbered operands.
 */
#include "circuit.h"

#include <cstddef>

namespace sbox_circuits {

int operandCount(Op op) {
  switch (op) {
    case Op::kNot:
      return 1;
    case Op::kSelect:
    case Op::kLut:
      return 3;
    // kAnd, kOr, kXor and kAndNot read left and right.
    default:
      return 2;
  }
}

std::vector<int> operandsOf(const Gate& gate) {
  const std::array<int, 3> all{gate.left, gate.right, gate.third};
  // Only the operands the op reads are returned, so a NOT's right and third fields are never
  // followed.
  return {all.begin(), all.begin() + operandCount(gate.op)};
}

TruthTable applyTable(std::uint8_t table, TruthTable left, TruthTable right, TruthTable third) {
  TruthTable value = 0;
  // Each set bit of `table` adds its minterm: bit 5, binary 101, adds left & ~right & third.
  for (unsigned minterm = 0; minterm < 8; ++minterm) {
    if (((table >> minterm) & 1U) != 0) {
      value |= ((minterm & 4U) != 0 ? left : ~left) & ((minterm & 2U) != 0 ? right : ~right) &
               ((minterm & 1U) != 0 ? third : ~third);
    }
  }
  return value;
}

TruthTable applyGate(const Gate& gate, const std::vector<TruthTable>& values) {
  const auto valueOf = [&values](int signal) { return values[static_cast<std::size_t>(signal)]; };
  const TruthTable left = valueOf(gate.left);
  switch (gate.op) {
    case Op::kAnd:
      return left & valueOf(gate.right);
    case Op::kOr:
      return left | valueOf(gate.right);
    case Op::kXor:
      return left ^ valueOf(gate.right);
    case Op::kAndNot:
      return left & ~valueOf(gate.right);
    case Op::kNot:
      return ~left;
    case Op::kSelect:
      // Each bit comes from right where third is 1, else from left.
      return (left & ~valueOf(gate.third)) | (valueOf(gate.right) & valueOf(gate.third));
    case Op::kLut:
      return applyTable(gate.table, left, valueOf(gate.right), valueOf(gate.third));
  }
  return 0;
}

TruthTable inputTruthTable(int input) {
  TruthTable table = 0;
  for (unsigned i = 0; i < 64; ++i) {
    // Input 0 (a1) tests bit 5 of the index i, so its table has bits 32 to 63 set; input 5 (a6)
    // tests bit 0 and sets every odd bit.
    if (((i >> (kInputCount - 1 - input)) & 1U) != 0) {
      table |= TruthTable{1} << i;
    }
  }
  return table;
}

std::vector<TruthTable> inputTruthTables() {
  std::vector<TruthTable> tables;
  tables.reserve(kInputCount);
  for (int input = 0; input < kInputCount; ++input) {
    tables.push_back(inputTruthTable(input));
  }
  return tables;
}

std::vector<TruthTable> evaluateCircuit(const Circuit& circuit) {
  std::vector<TruthTable> values = inputTruthTables();
  values.reserve(kInputCount + circuit.gates.size());
  for (const Gate& gate : circuit.gates) {
    values.push_back(applyGate(gate, values));
  }
  return values;
}

bool computesTargets(const Circuit& circuit, const Targets& targets) {
  const std::vector<TruthTable> values = evaluateCircuit(circuit);
  for (int output = 0; output < kOutputCount; ++output) {
    const auto signal = static_cast<std::size_t>(circuit.outputs[static_cast<std::size_t>(output)]);
    if (values[signal] != targets[static_cast<std::size_t>(output)]) {
      return false;
    }
  }
  return true;
}

Circuit removeUnusedGates(const Circuit& circuit) {
  const std::size_t signalCount = kInputCount + circuit.gates.size();
  std::vector<bool> used(signalCount, false);
  for (const int output : circuit.outputs) {
    used[static_cast<std::size_t>(output)] = true;
  }
  // Goes from the last gate to the first; since every operand comes before its gate, a signal's
  // flag is final before its own operands are marked.
  for (std::size_t signal = signalCount; signal-- > kInputCount;) {
    const Gate& gate = circuit.gates[signal - kInputCount];
    if (used[signal]) {
      for (const int operand : operandsOf(gate)) {
        used[static_cast<std::size_t>(operand)] = true;
      }
    }
  }
  std::vector<int> renumbered(signalCount, 0);
  Circuit kept;
  for (std::size_t signal = 0; signal < signalCount; ++signal) {
    // Inputs keep their indices 0 to 5 whether they are read or not.
    if (signal < kInputCount) {
      renumbered[signal] = static_cast<int>(signal);
    } else if (used[signal]) {
      Gate gate = circuit.gates[signal - kInputCount];
      const auto renumber = [&renumbered](int operand) {
        return renumbered[static_cast<std::size_t>(operand)];
      };
      gate.left = renumber(gate.left);
      // Operands the op does not read are cleared to 0, not renumbered.
      gate.right = operandCount(gate.op) > 1 ? renumber(gate.right) : 0;
      gate.third = operandCount(gate.op) > 2 ? renumber(gate.third) : 0;
      // Kept gates stay in their order: if only gates 0 and 2 are kept, old signal 8 becomes 7.
      renumbered[signal] = static_cast<int>(kInputCount + kept.gates.size());
      kept.gates.push_back(gate);
    }
  }
  for (std::size_t output = 0; output < kOutputCount; ++output) {
    // An output on an input stays that input's index.
    kept.outputs[output] = renumbered[static_cast<std::size_t>(circuit.outputs[output])];
  }
  return kept;
}

}  // namespace sbox_circuits
