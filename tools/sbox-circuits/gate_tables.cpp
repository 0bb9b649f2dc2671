/*
 * Builds and queries the 8-bit tables of three-input gates. Bit 4*l + 2*r + t of a table is the
 * gate's value for position bits l, r and t, so each kPositionTables entry is that position's own
 * table, and evaluating a gate on them yields the gate's table. GateTables fills a 256 by 256
 * grid, indexed by a mask of wanted bits and the bits under it, with the first allowed table that
 * agrees. The constructors decide which tables are allowed and in what order. putDyingInputFirst
 * and toGateForms rewrite finished circuits.
 */
#include "gate_tables.h"

#include <utility>

namespace sbox_circuits {
namespace {

/// The table of `op` on the gate positions `left`, `right` and `third`.
std::uint8_t formTable(Op op, int left, int right, int third) {
  // The positions act as signals, so the low byte of the gate's value is its table: kAnd on 0 and
  // 1 gives 0xF0 & 0xCC = 0xC0. The mask drops the bits that ~ sets above it.
  std::vector<TruthTable> positions(kPositionTables.begin(), kPositionTables.end());
  return static_cast<std::uint8_t>(applyGate(Gate{op, left, right, third}, positions) & 0xFFU);
}

}  // namespace

std::vector<GateForm> bitSelectForms() {
  std::vector<GateForm> forms;
  const auto add = [&forms](Op op, int left, int right, int third) {
    forms.push_back(GateForm{formTable(op, left, right, third), op, left, right, third});
  };
  for (int left = 0; left < 3; ++left) {
    // NOT fills every field with its one position, so each field names a real position.
    add(Op::kNot, left, left, left);
    for (int right = 0; right < 3; ++right) {
      if (right == left) {
        continue;
      }
      add(Op::kAndNot, left, right, right);
      // AND, OR and XOR are symmetric, so one order is enough; AND-NOT takes both.
      if (left < right) {
        add(Op::kAnd, left, right, right);
        add(Op::kOr, left, right, right);
        add(Op::kXor, left, right, right);
      }
      // The third position is the one left over: left 0 and right 2 give selector 1.
      add(Op::kSelect, left, right, 3 - left - right);
    }
  }
  return forms;
}

GateTables::GateTables() {
  // Tables are added in increasing order, so each fit is the smallest table that agrees.
  for (unsigned table = 0; table < 256; ++table) {
    allow(static_cast<std::uint8_t>(table));
  }
}

GateTables::GateTables(const std::vector<GateForm>& forms) : forms_(forms) {
  for (const GateForm& form : forms) {
    // The order of `forms` decides which table wins among those that agree under a mask.
    allow(form.table);
  }
}

std::optional<GateForm> GateTables::formOf(std::uint8_t table) const {
  for (const GateForm& form : forms_) {
    if (form.table == table) {
      return form;
    }
  }
  return std::nullopt;
}

void GateTables::allow(std::uint8_t table) {
  for (unsigned mask = 0; mask < 256; ++mask) {
    // Every mask gets an entry: table 0xC0 under mask 0x0F lands in cell 0x0F * 256 + 0x00, and
    // mask 0 holds the first table allowed.
    int& fit = fits_[mask * 256 + (table & mask)];
    if (fit < 0) {
      fit = table;
    }
  }
}

Circuit putDyingInputFirst(Circuit circuit) {
  // The index of the last gate that reads each signal; outputs get the gate count, past every
  // gate, so an output never dies at a gate.
  std::vector<std::size_t> lastReader(kInputCount + circuit.gates.size(), 0);
  for (std::size_t index = 0; index < circuit.gates.size(); ++index) {
    for (const int operand : operandsOf(circuit.gates[index])) {
      lastReader[static_cast<std::size_t>(operand)] = index;
    }
  }
  for (const int output : circuit.outputs) {
    lastReader[static_cast<std::size_t>(output)] = circuit.gates.size();
  }
  for (std::size_t index = 0; index < circuit.gates.size(); ++index) {
    Gate& gate = circuit.gates[index];
    const std::array<int, 3> inputs{gate.left, gate.right, gate.third};
    for (std::size_t first = 1; first < 3; ++first) {
      const auto dies = [&](std::size_t position) {
        return lastReader[static_cast<std::size_t>(inputs[position])] == index;
      };
      // Skipped where position 0 already dies here or this position does not; position 1 is tried
      // before position 2.
      if (dies(0) || !dies(first)) {
        continue;
      }
      // Swap positions 0 and `first`: the new table reads each old position from the new one.
      std::array<TruthTable, 3> positions{kPositionTables[0], kPositionTables[1],
                                          kPositionTables[2]};
      std::swap(positions[0], positions[first]);
      // Swapping positions 0 and 1 turns table 0xF0, which copies position 0, into 0xCC; the mask
      // drops the bits that ~ sets.
      gate.table = static_cast<std::uint8_t>(
          applyTable(gate.table, positions[0], positions[1], positions[2]) & 0xFFU);
      // The signals are swapped to match the new table.
      std::swap(gate.left, first == 1 ? gate.right : gate.third);
      break;
    }
  }
  return circuit;
}

Circuit toGateForms(Circuit circuit, const GateTables& tables) {
  for (Gate& gate : circuit.gates) {
    const std::array<int, 3> inputs{gate.left, gate.right, gate.third};
    // value() throws std::bad_optional_access for a table that none of the forms has.
    const GateForm form = tables.formOf(gate.table).value();
    const auto at = [&inputs](int position) { return inputs[static_cast<std::size_t>(position)]; };
    // Positions become the signals in them; the rebuilt gate keeps the default table of 0.
    gate = Gate{form.op, at(form.left), at(form.right), at(form.third)};
  }
  return circuit;
}

}  // namespace sbox_circuits
