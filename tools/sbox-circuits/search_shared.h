// What the searches of both kinds of builder share: a logical value (Ref), looking a wanted
// function up among the signals built so far, the inputs worth splitting on, and the list of
// signals from which an attempt's gates can be taken back and put back.
//
// Every signal is its truth table over the 64 S-box inputs, so a function wanted only on some
// inputs (a care mask) can be looked for among the signals already built, or one or two gates away
// from them. Failing that, it is split into two functions with smaller care masks, built the same
// way. Near the top every split is tried, each given up once it cannot beat the cheapest so far,
// and the cheapest kept; deeper down one is drawn at random. The four outputs are built one after
// another, each on the signals of those before it. A seed fixes the order of the outputs and the
// order in which splits are tried, which decides between splits of equal cost, and every random
// draw.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "circuit.h"
#include "prng.h"

namespace sbox_circuits {

/// A logical value: a signal or its complement, or a constant. Complements cost nothing while
/// they feed gates, as each two-input function of the AND kind with any of its inputs or its
/// output complemented is one of AND, OR and AND-NOT with the output complemented or not.
struct Ref {
  int signal;  ///< kConstant for the constant `negated`
  bool negated;
};
constexpr int kConstant = -1;

/// The complement of `ref`, which costs no gate.
inline Ref complementOf(Ref ref) { return Ref{ref.signal, !ref.negated}; }

/// Whether `target` is the same on every input in `care`.
inline bool isConstant(TruthTable target, TruthTable care) {
  return (target & care) == 0 || (~target & care) == 0;
}

/// The inputs worth splitting `target` on, in the order of `preference`: those it depends on
/// within `care`, or failing those, any that divides `care`.
std::vector<int> inputsToSplitOn(TruthTable target, TruthTable care,
                                 const std::array<int, kInputCount>& preference);

/// A constant, or a signal of `values`, equal to `target` on `care` or its complement there.
std::optional<Ref> findSignal(const std::vector<TruthTable>& values, TruthTable target,
                              TruthTable care);

/// Gates added while trying one way to build a function, kept aside to be put back.
struct Attempt {
  std::vector<TruthTable> values;
  std::vector<Gate> gates;
  Ref result;
  std::size_t cost;
};

/// A budget of gates that never runs out.
constexpr std::size_t kUnlimited = ~std::size_t{0} / 2;

/// Splits this many levels deep are chosen by trying each; deeper ones at random.
constexpr int kTriedDepth = 4;

/// The outputs in the order to build them, later ones reusing the signals of earlier ones.
std::array<int, kOutputCount> drawOutputOrder(Prng& prng);

/// The signals a construction has built so far, each input then each gate, with the gates; an
/// attempt's signals can be taken off the end and put back.
class SignalList {
protected:
  /// Removes the signals from `mark` on, to be put back if this attempt wins; it costs its gates
  /// and `extraCost` more.
  Attempt takeBack(std::size_t mark, Ref result, std::size_t extraCost = 0);

  /// Puts back the signals of an attempt taken back at the current end.
  Ref putBack(Attempt attempt);

  /// Keeps the first `signalCount` signals and drops the rest with their gates.
  void truncate(std::size_t signalCount);

  /// A constant or a signal equal to `target` on `care`, or to its complement there.
  [[nodiscard]] std::optional<Ref> findExisting(TruthTable target, TruthTable care) const {
    return findSignal(values_, target, care);
  }

  /// `ref` if the gates from `mark` on are within `budget`; if not, nothing and no such gates.
  std::optional<Ref> keepWithin(std::size_t mark, Ref ref, std::size_t budget);

  /// An existing signal, else within `budget` what `findOneGate()` gives (one gate on existing
  /// signals), else what `findTwoGates()` gives (two); nothing, and no new gates, if none does.
  template <typename FindOneGate, typename FindTwoGates>
  std::optional<Ref> lookUpWithin(TruthTable target, TruthTable care, std::size_t budget,
                                  const FindOneGate& findOneGate,
                                  const FindTwoGates& findTwoGates) {
    if (const auto ref = findExisting(target, care)) {
      return ref;
    }
    if (budget == 0) {
      return std::nullopt;
    }
    if (const auto ref = findOneGate()) {
      return ref;
    }
    if (budget == 1) {
      return std::nullopt;
    }
    const std::size_t mark = values_.size();
    if (const auto ref = findTwoGates()) {
      return keepWithin(mark, *ref, budget);
    }
    return std::nullopt;
  }

  std::vector<TruthTable> values_ = inputTruthTables();
  Circuit circuit_;
};

}  // namespace sbox_circuits
