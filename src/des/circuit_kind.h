#pragma once

namespace tarvik::des {

/// The kind of S-box circuit a bitsliced variant runs, by the gates its instruction set has: AND,
/// OR, XOR, AND-NOT and NOT (`TwoInput`); those and a bit-select (`BitSelect`); any function of
/// three inputs (`Lut3`). See sbox_circuits.h.
enum class CircuitKind { TwoInput, BitSelect, Lut3 };

}  // namespace tarvik::des
