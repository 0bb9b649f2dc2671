/*
 * Fills the hash table that find probes, with linear probing, keyed on each signal's value on the
 * care set up to complement.
 */
#include "care_index.h"

namespace sbox_circuits {

void CareIndex::rebuild(const std::vector<TruthTable>& values, TruthTable care) {
  values_ = &values;
  care_ = care;
  // The size is a power of two, so the mask in slotOf works, and at least twice the signal count,
  // so a probe always reaches an empty slot: 5 signals give 16, 20 give 64.
  std::size_t size = 16;
  while (size < 2 * values.size()) {
    size *= 2;
  }
  slots_.assign(size, kEmpty);
  for (std::size_t signal = 0; signal < values.size(); ++signal) {
    std::size_t slot = slotOf(keyOf(values[signal]));
    while (slots_[slot] != kEmpty &&
           keyOf(values[static_cast<std::size_t>(slots_[slot])]) != keyOf(values[signal])) {
      slot = (slot + 1) & (slots_.size() - 1);
    }
    // Only the first signal with a key is kept, so find returns the lowest such index.
    if (slots_[slot] == kEmpty) {
      slots_[slot] = static_cast<int>(signal);
    }
  }
}

}  // namespace sbox_circuits
