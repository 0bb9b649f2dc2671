// The search for circuits of two-input gates (AND, OR, XOR, AND-NOT, NOT). A function wanted on a
// care set is looked for among the signals built so far, then one or two gates away from them;
// failing that it is split on an input bit x into g and h, each wanted on part of the care set
// only, joined by `g ^ (x & h)` or an OR or AND form.
#pragma once

#include <cstdint>

#include "circuit.h"

namespace sbox_circuits {

/// The circuit that the construction from `seed` gives for `targets`, without unused gates; the
/// same seed gives the same circuit on every platform.
Circuit buildTwoInputCircuit(const Targets& targets, std::uint64_t seed);

}  // namespace sbox_circuits
