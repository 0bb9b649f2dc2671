// The eight DES S-boxes, as the truth tables their circuits must compute.
#pragma once

#include <cstddef>

#include "circuit.h"

namespace sbox_circuits {

constexpr int kSboxCount = 8;

/// The truth tables of the outputs of S-box `sbox` (0 for S1 to 7 for S8) over its 64 inputs, as
/// FIPS 46-3 tabulates it.
Targets sboxTargets(std::size_t sbox);

}  // namespace sbox_circuits
