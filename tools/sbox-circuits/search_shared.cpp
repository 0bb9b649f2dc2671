/*
 * Helpers shared by the searches: matching truth tables against a target on the cared-for inputs,
 * choosing inputs to split on, and a SignalList that can be cut back to a mark, kept aside as an
 * Attempt and restored. values_ holds the inputs first, so gate g makes signal kInputCount + g,
 * and truncate keeps both vectors in that step.
 */
#include "search_shared.h"

#include <cstddef>

namespace sbox_circuits {
namespace {

/// Whether `value` is `target` on the inputs in `care` (false), its complement there (true), or
/// neither.
std::optional<bool> matchPolarity(TruthTable value, TruthTable target, TruthTable care) {
  const TruthTable differences = (value ^ target) & care;
  if (differences == 0) {
    return false;
  }
  // Every cared-for input differs, so value is the complement there; an empty care already
  // returned false above.
  if (differences == care) {
    return true;
  }
  return std::nullopt;
}

/// Whether `target`, seen on the inputs in `care` only, differs between some two inputs that
/// differ in input `input` alone.
bool dependsOn(TruthTable target, TruthTable care, int input) {
  const TruthTable high = inputTruthTable(input);
  // The distance between the two rows this input pairs; if kInputCount is 6, input 0 pairs row r
  // with row r + 32.
  const auto shift = static_cast<unsigned>(1 << (kInputCount - 1 - input));
  // Set at the low row of each pair whose two rows are both cared for.
  const TruthTable bothCared = (care & ~high) & ((care & high) >> shift);
  return (((target & ~high) ^ ((target & high) >> shift)) & bothCared) != 0;
}

}  // namespace

std::vector<int> inputsToSplitOn(TruthTable target, TruthTable care,
                                 const std::array<int, kInputCount>& preference) {
  std::vector<int> inputs;
  for (const int input : preference) {
    if (dependsOn(target, care, input)) {
      inputs.push_back(input);
    }
  }
  // No cared pair differs in this input alone, so fall back to inputs with cared rows on both
  // sides; the list stays empty only when care holds at most one row.
  if (inputs.empty()) {
    for (const int input : preference) {
      const TruthTable high = inputTruthTable(input);
      if ((care & high) != 0 && (care & ~high) != 0) {
        inputs.push_back(input);
      }
    }
  }
  return inputs;
}

std::optional<Ref> findSignal(const std::vector<TruthTable>& values, TruthTable target,
                              TruthTable care) {
  if (isConstant(target, care)) {
    return Ref{kConstant, (target & care) != 0};
  }
  for (std::size_t signal = 0; signal < values.size(); ++signal) {
    if (const auto complemented = matchPolarity(values[signal], target, care)) {
      return Ref{static_cast<int>(signal), *complemented};
    }
  }
  return std::nullopt;
}

std::array<int, kOutputCount> drawOutputOrder(Prng& prng) {
  std::array<int, kOutputCount> order{0, 1, 2, 3};
  shuffle(order, prng);
  return order;
}

Attempt SignalList::takeBack(std::size_t mark, Ref result, std::size_t extraCost) {
  // Gates start after the inputs, so mark must be at least kInputCount.
  const auto firstGate = static_cast<std::ptrdiff_t>(mark - kInputCount);
  Attempt attempt{{values_.begin() + static_cast<std::ptrdiff_t>(mark), values_.end()},
                  {circuit_.gates.begin() + firstGate, circuit_.gates.end()},
                  result,
                  0};
  attempt.cost = attempt.gates.size() + extraCost;
  truncate(mark);
  return attempt;
}

// The result names signals by index, so the list must be back at the attempt's mark.
Ref SignalList::putBack(Attempt attempt) {
  values_.insert(values_.end(), attempt.values.begin(), attempt.values.end());
  circuit_.gates.insert(circuit_.gates.end(), attempt.gates.begin(), attempt.gates.end());
  return attempt.result;
}

void SignalList::truncate(std::size_t signalCount) {
  values_.resize(signalCount);
  circuit_.gates.resize(signalCount - kInputCount);
}

std::optional<Ref> SignalList::keepWithin(std::size_t mark, Ref ref, std::size_t budget) {
  // For example, with mark 10, budget 3 and 14 signals, 4 were added, which is over budget, so
  // they are dropped.
  if (values_.size() - mark > budget) {
    truncate(mark);
    return std::nullopt;
  }
  return ref;
}

}  // namespace sbox_circuits
