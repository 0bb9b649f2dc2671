// A hash index of the signals built so far by their values on a care set, for the two-input
// search's look-ups.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "circuit.h"
#include "search_shared.h"

namespace sbox_circuits {

/// Finds a signal by its value on the inputs in a care set, up to complement, in constant time.
class CareIndex {
public:
  /// Indexes `values`, which must outlive every find until the next rebuild, on `care`.
  void rebuild(const std::vector<TruthTable>& values, TruthTable care);

  /// A signal equal to `target`, or to its complement, on the care set. Defined here, as the
  /// two-input search asks it for each signal it builds on.
  [[nodiscard]] std::optional<Ref> find(TruthTable target) const {
    const TruthTable key = keyOf(target);
    for (std::size_t slot = slotOf(key); slots_[slot] != kEmpty;
         slot = (slot + 1) & (slots_.size() - 1)) {
      const TruthTable value = (*values_)[static_cast<std::size_t>(slots_[slot])];
      if (keyOf(value) == key) {
        return Ref{slots_[slot], ((value ^ target) & care_) != 0};
      }
    }
    return std::nullopt;
  }

private:
  static constexpr int kEmpty = -1;

  /// The same for a value and its complement.
  [[nodiscard]] TruthTable keyOf(TruthTable value) const {
    return std::min(value & care_, ~value & care_);
  }

  /// Where the search for `key` starts.
  [[nodiscard]] std::size_t slotOf(TruthTable key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 40U) & (slots_.size() - 1);
  }

  const std::vector<TruthTable>* values_ = nullptr;
  TruthTable care_ = 0;
  std::vector<int> slots_;
};

}  // namespace sbox_circuits
