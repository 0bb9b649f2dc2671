// The search for seeds: consecutive seeds tried for a while, the one of the fewest gates kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kinds.h"

namespace sbox_circuits {

struct SearchResult {
  std::uint64_t seed;
  std::size_t gates;
  std::uint64_t tried;
};

/// The seed from `firstSeed` on whose circuit of kind `kind` for S-box `sbox` (0 for S1) has the
/// fewest gates among those tried within `seconds`, the first of equals; only circuits that
/// compute the S-box count.
SearchResult searchSbox(Kind kind, int sbox, std::uint64_t firstSeed, double seconds);

}  // namespace sbox_circuits
