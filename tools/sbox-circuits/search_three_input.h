// The search for circuits whose gates are three-input tables: any table (the lut3 kind), or only
// those of a set such as the two-input gates and the bit-select. A function wanted on a care set
// is looked for among the signals built so far, then one or two gates away from them; failing
// that it is split on a selector s into `s ? h : g`, g and h each wanted on half of the care set,
// or on a pair of signals a, b into `gate(a, b, y)`, y wanted where a and b leave it undecided.
#pragma once

#include <cstdint>

#include "circuit.h"
#include "gate_tables.h"

namespace sbox_circuits {

/// The circuit of gates from `tables` that the construction from `seed` gives for `targets`,
/// without unused gates, every gate a kLut; the same seed gives the same circuit on every
/// platform.
Circuit buildThreeInputCircuit(const Targets& targets, std::uint64_t seed,
                               const GateTables& tables);

}  // namespace sbox_circuits
