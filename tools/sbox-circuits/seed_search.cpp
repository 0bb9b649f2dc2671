#include "seed_search.h"

#include <chrono>

#include "circuit.h"
#include "sbox_tables.h"

namespace sbox_circuits {

SearchResult searchSbox(Kind kind, int sbox, std::uint64_t firstSeed, double seconds) {
  const Targets targets = sboxTargets(static_cast<std::size_t>(sbox));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  SearchResult best{firstSeed, ~std::size_t{0}, 0};
  for (std::uint64_t seed = firstSeed; std::chrono::steady_clock::now() < deadline; ++seed) {
    const Circuit circuit = buildCircuitOf(kind, targets, seed);
    ++best.tried;
    if (circuit.gates.size() < best.gates && computesTargets(circuit, targets)) {
      best.seed = seed;
      best.gates = circuit.gates.size();
    }
  }
  return best;
}

}  // namespace sbox_circuits
