#include "search_three_input.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "prng.h"
#include "search_shared.h"

namespace sbox_circuits {
namespace {

/// Gate signals tried as selectors besides the inputs, drawn at random, at each split.
constexpr int kGateSelectors = 2;
/// The pairs of signals tried at each split of a three-input construction.
constexpr int kPairSplits = 1;
/// The pairs of signals on which two three-input gates are looked for.
constexpr int kTwoGatePairs = 16;

/// The truth table of the minterm `minterm` (see Gate) of three signals.
TruthTable mintermOf(unsigned minterm, TruthTable left, TruthTable right, TruthTable third) {
  return ((minterm & 4U) != 0 ? left : ~left) & ((minterm & 2U) != 0 ? right : ~right) &
         ((minterm & 1U) != 0 ? third : ~third);
}

/// One construction of the outputs of an S-box from gates seen as three-input tables: any
/// table, or only those of a set (`tables`), so that a complement costs nothing where a gate of
/// the set takes it. A function is looked for among the signals, then as one gate on any three of
/// them, then as a gate on two signals and a gate on three more; failing those it is split on a
/// selector s into f = s ? h : g, one gate more, g and h each wanted on its half of the care set
/// only, or on the pair of signals that leaves it undecided on the fewest inputs.
class LutCircuitBuilder : private SignalList {
public:
  /// A construction on the inputs alone, of gates from `tables` (which must outlive it), in an
  /// order of preference drawn from `seed`.
  LutCircuitBuilder(std::uint64_t seed, const GateTables& tables) : tables_(tables), prng_(seed) {
    shuffle(preference_, prng_);
  }

  /// The outputs in the order to build them; drawn once, before the first is built.
  std::array<int, kOutputCount> outputOrder() { return drawOutputOrder(prng_); }

  /// Builds output `output` as a signal equal to `target` on every input.
  void buildOutput(int output, TruthTable target) {
    const auto ref = buildFunction(target, kEveryInput, kUnlimited);
    circuit_.outputs[static_cast<std::size_t>(output)] = materialise(*ref);
  }

  /// The gates built so far that the outputs depend on.
  [[nodiscard]] Circuit circuit() const { return removeUnusedGates(circuit_); }

private:
  /// The inputs and the gates built so far.
  [[nodiscard]] int signalCount() const { return static_cast<int>(values_.size()); }

  /// The table of a gate of the set on `inputs` that gives `target` on `care`, if one does.
  [[nodiscard]] std::optional<std::uint8_t> tableFor(const std::array<int, 3>& inputs,
                                                     TruthTable target, TruthTable care) const {
    unsigned mask = 0;
    unsigned bits = 0;
    for (unsigned minterm = 0; minterm < 8; ++minterm) {
      const TruthTable cell =
          care & mintermOf(minterm, valueOf(inputs[0]), valueOf(inputs[1]), valueOf(inputs[2]));
      if (cell == 0) {
        continue;
      }
      if ((target & cell) != 0 && (~target & cell) != 0) {
        return std::nullopt;
      }
      mask |= 1U << minterm;
      bits |= (target & cell) != 0 ? 1U << minterm : 0U;
    }
    return tables_.fit(mask, bits);
  }

  /// The truth table of `signal`.
  [[nodiscard]] TruthTable valueOf(int signal) const {
    return values_[static_cast<std::size_t>(signal)];
  }

  /// The truth table of `ref`, complemented or constant as it says.
  [[nodiscard]] TruthTable valueOf(Ref ref) const {
    const TruthTable value = ref.signal == kConstant ? 0 : valueOf(ref.signal);
    return ref.negated ? ~value : value;
  }

  /// A gate of the set on `inputs` equal to `target` on `care`, or an existing signal with its
  /// value; nothing where no gate of the set gives it.
  std::optional<Ref> addLut(const std::array<int, 3>& inputs, TruthTable target, TruthTable care) {
    const auto table = tableFor(inputs, target, care);
    if (!table) {
      return std::nullopt;
    }
    const Gate gate{Op::kLut, inputs[0], inputs[1], inputs[2], *table};
    const TruthTable value = applyGate(gate, values_);
    if (const auto existing = findExisting(value, kEveryInput)) {
      return *existing;
    }
    values_.push_back(value);
    circuit_.gates.push_back(gate);
    return Ref{signalCount() - 1, false};
  }

  /// The signal index of `ref`, adding a gate for a complement.
  int materialise(Ref ref) {
    if (!ref.negated) {
      return ref.signal;
    }
    const std::array<int, 3> inputs{ref.signal, ref.signal, ref.signal};
    const auto table = tableFor(inputs, ~valueOf(ref.signal), kEveryInput);
    const Gate gate{Op::kLut, ref.signal, ref.signal, ref.signal, table.value()};
    values_.push_back(applyGate(gate, values_));
    circuit_.gates.push_back(gate);
    return signalCount() - 1;
  }

  /// Whether `target` on each of `cells` is constant or equal to `third` or its complement.
  static bool splitsCells(const std::array<TruthTable, 4>& cells, TruthTable target,
                          TruthTable third) {
    return std::all_of(cells.begin(), cells.end(), [target, third](TruthTable cell) {
      const TruthTable differences = (target ^ third) & cell;
      return differences == 0 || differences == cell;
    });
  }

  /// One gate on existing signals that gives `target` on `care`.
  std::optional<Ref> findOneGate(TruthTable target, TruthTable care) {
    if (const auto inputs = findGateInputs(target, care)) {
      return addLut(*inputs, target, care);
    }
    return std::nullopt;
  }

  /// Three signals (one repeated for two) of which `target` is a function on `care`.
  [[nodiscard]] std::optional<std::array<int, 3>> findGateInputs(TruthTable target,
                                                                 TruthTable care) const {
    if (!tables_.allowsEveryFunction()) {
      return findFormInputs(target, care);
    }
    for (int left = 0; left < signalCount(); ++left) {
      for (int right = left + 1; right < signalCount(); ++right) {
        std::array<TruthTable, 4> mixed{};
        std::size_t mixedCount = 0;
        for (unsigned cell = 0; cell < 4; ++cell) {
          const TruthTable inputs = care & mintermOf(cell, 0, valueOf(left), valueOf(right));
          if ((inputs & target) != 0 && (inputs & ~target) != 0) {
            mixed[mixedCount++] = inputs;
          }
        }
        if (mixedCount == 0 && tableFor({left, right, right}, target, care)) {
          return std::array<int, 3>{left, right, right};
        }
        for (int third = right + 1; third < signalCount(); ++third) {
          if (splitsCells(mixed, target, valueOf(third)) &&
              tableFor({left, right, third}, target, care)) {
            return std::array<int, 3>{left, right, third};
          }
        }
      }
    }
    return std::nullopt;
  }

  /// As findGateInputs for a set of two-input gates and the bit-select: a pair, or a selector
  /// and the two signals it chooses between.
  [[nodiscard]] std::optional<std::array<int, 3>> findFormInputs(TruthTable target,
                                                                 TruthTable care) const {
    for (int left = 0; left < signalCount(); ++left) {
      for (int right = left + 1; right < signalCount(); ++right) {
        if (tableFor({left, right, right}, target, care)) {
          return std::array<int, 3>{left, right, right};
        }
      }
    }
    for (int selector = 0; selector < signalCount(); ++selector) {
      const TruthTable high = care & valueOf(selector);
      const TruthTable low = care & ~valueOf(selector);
      const auto off = findEqual(target, low);
      const auto on = off ? findEqual(target, high) : std::nullopt;
      if (on) {
        return std::array<int, 3>{selector, *off, *on};
      }
    }
    return std::nullopt;
  }

  /// A signal equal to `target` on `care`, not complemented.
  [[nodiscard]] std::optional<int> findEqual(TruthTable target, TruthTable care) const {
    for (int signal = 0; signal < signalCount(); ++signal) {
      if (((valueOf(signal) ^ target) & care) == 0) {
        return signal;
      }
    }
    return std::nullopt;
  }

  /// Two gates on existing signals, LUT(a, b, LUT(c, d, e)), that give `target` on `care`: for
  /// the pairs a, b that leave it varying on the fewest inputs, the inner gate is looked for as
  /// the target, or its complement, on each cell of a and b where it still varies.
  std::optional<Ref> findTwoGates(TruthTable target, TruthTable care) {
    for (const Pair& pair : closestPairs(target, care, kTwoGatePairs)) {
      std::array<TruthTable, 4> cells{};
      std::size_t cellCount = 0;
      for (unsigned cell = 0; cell < 4; ++cell) {
        const TruthTable inputs =
            pair.mixed & mintermOf(cell, 0, valueOf(pair.left), valueOf(pair.right));
        if (inputs != 0) {
          cells[cellCount++] = inputs;
        }
      }
      // The outer gate can take the inner one in either polarity on each cell; the first cell's
      // is fixed, as a complement of the whole inner gate is the same gate.
      for (unsigned flips = 0; flips < (1U << cellCount) / 2; ++flips) {
        TruthTable inner = target;
        for (std::size_t cell = 1; cell < cellCount; ++cell) {
          if (((flips >> (cell - 1)) & 1U) != 0) {
            inner ^= cells[cell];
          }
        }
        const auto inputs = findGateInputs(inner, pair.mixed);
        if (!inputs) {
          continue;
        }
        const std::size_t mark = values_.size();
        const auto x = addLut(*inputs, inner, pair.mixed);
        const int third = x->signal == kConstant ? pair.right : x->signal;
        if (const auto outer = addLut({pair.left, pair.right, third}, target, care)) {
          return outer;
        }
        truncate(mark);
      }
    }
    return std::nullopt;
  }

  /// A signal equal to `target` on the inputs in `care`, made with at most `budget` new gates, or
  /// nothing (and no new gates).
  std::optional<Ref> buildFunction(TruthTable target, TruthTable care, std::size_t budget) {
    if (const auto ref = lookUpWithin(
            target, care, budget, [&] { return findOneGate(target, care); },
            [&] { return findTwoGates(target, care); })) {
      return ref;
    }
    // A split whose halves both exist is one gate, which the look-up finds.
    if (budget <= 2) {
      return std::nullopt;
    }
    std::vector<int> selectors = selectorsOf(target, care);
    if (depth_ >= kTriedDepth) {
      const int selector = prng_.below(4) != 0 ? selectors.front()
                                               : selectors[static_cast<std::size_t>(prng_.below(
                                                     static_cast<int>(selectors.size())))];
      return applySplit(selector, target, care, budget);
    }
    return splitCheapest(selectors, target, care, budget);
  }

  /// The inputs `target` depends on within `care`, in the order of preference, then a few gate
  /// signals that divide `care`.
  std::vector<int> selectorsOf(TruthTable target, TruthTable care) {
    std::vector<int> selectors = inputsToSplitOn(target, care, preference_);
    for (int tries = 0; tries < kGateSelectors && signalCount() > kInputCount; ++tries) {
      const int signal = kInputCount + prng_.below(signalCount() - kInputCount);
      const TruthTable value = valueOf(signal);
      if ((care & value) != 0 && (care & ~value) != 0 &&
          std::find(selectors.begin(), selectors.end(), signal) == selectors.end()) {
        selectors.push_back(signal);
      }
    }
    return selectors;
  }

  /// Tries a split on each of `selectors` and on the closest pairs, and keeps the one that costs
  /// least within `budget`, the first of equals; nothing, and no new gates, if none fits.
  std::optional<Ref> splitCheapest(const std::vector<int>& selectors, TruthTable target,
                                   TruthTable care, std::size_t budget) {
    const std::size_t mark = values_.size();
    std::optional<Attempt> best;
    // Tries one split within what the best so far costs, and keeps it aside if it costs less.
    const auto tryCheaper = [&](const auto& applyOne) {
      const std::size_t bound = best ? best->cost : budget + 1;
      if (const auto ref = applyOne(bound - 1)) {
        Attempt attempt = takeBack(mark, *ref);
        if (attempt.cost < bound) {
          best = std::move(attempt);
        }
      }
    };
    for (const int selector : selectors) {
      tryCheaper([&](std::size_t within) { return applySplit(selector, target, care, within); });
    }
    for (const auto& pair : closestPairs(target, care, kPairSplits)) {
      tryCheaper([&](std::size_t within) { return applyPairSplit(pair, target, care, within); });
    }
    if (!best) {
      return std::nullopt;
    }
    return putBack(std::move(*best));
  }

  /// f = s ? h : g.
  std::optional<Ref> applySplit(int selector, TruthTable target, TruthTable care,
                                std::size_t budget) {
    const TruthTable high = valueOf(selector);
    const std::size_t mark = values_.size();
    ++depth_;
    const auto g = buildFunction(target, care & ~high, budget - 1);
    std::optional<Ref> h;
    if (g && values_.size() - mark + 1 <= budget) {
      h = buildFunction(target, care & high, budget - 1 - (values_.size() - mark));
    }
    --depth_;
    if (!h) {
      truncate(mark);
      return std::nullopt;
    }
    const Ref joined = join(selector, *g, *h);
    if (values_.size() - mark > budget) {
      truncate(mark);
      return std::nullopt;
    }
    return joined;
  }

  struct Pair {
    int left;
    int right;
    TruthTable mixed;  ///< the inputs in `care` of the cells where `target` is not constant
  };

  /// The pairs of signals that leave the fewest inputs of `care` where the target still varies
  /// once they are known.
  std::vector<Pair> closestPairs(TruthTable target, TruthTable care, int count) const {
    std::vector<Pair> pairs;
    for (int left = 0; left < signalCount(); ++left) {
      for (int right = left + 1; right < signalCount(); ++right) {
        TruthTable mixed = 0;
        for (unsigned cell = 0; cell < 4; ++cell) {
          const TruthTable inputs = care & mintermOf(cell, 0, valueOf(left), valueOf(right));
          if ((inputs & target) != 0 && (inputs & ~target) != 0) {
            mixed |= inputs;
          }
        }
        pairs.push_back(Pair{left, right, mixed});
      }
    }
    const auto size = std::min<std::size_t>(pairs.size(), static_cast<std::size_t>(count));
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(size), pairs.end(),
                      [](const Pair& a, const Pair& b) {
                        return __builtin_popcountll(a.mixed) < __builtin_popcountll(b.mixed);
                      });
    pairs.resize(size);
    return pairs;
  }

  /// f = LUT(a, b, x), x wanted only where a and b leave f varying.
  std::optional<Ref> applyPairSplit(const Pair& pair, TruthTable target, TruthTable care,
                                    std::size_t budget) {
    const std::size_t mark = values_.size();
    ++depth_;
    const auto x = buildFunction(target, pair.mixed, budget - 1);
    --depth_;
    if (!x) {
      truncate(mark);
      return std::nullopt;
    }
    const int third = x->signal == kConstant ? pair.right : x->signal;
    const auto joined = addLut({pair.left, pair.right, third}, target, care);
    if (!joined || values_.size() - mark > budget) {
      truncate(mark);
      return std::nullopt;
    }
    return joined;
  }

  /// The gate s ? h : g, on fewer signals where g or h is a constant. Where the set has no gate
  /// for it with g or h complemented, the complement is made first.
  Ref join(int selector, Ref g, Ref h) {
    const TruthTable high = valueOf(selector);
    const TruthTable value = (high & valueOf(h)) | (~high & valueOf(g));
    if (const auto existing = findExisting(value, kEveryInput)) {
      return *existing;
    }
    for (;;) {
      const std::array<int, 3> inputs{selector, g.signal == kConstant ? selector : g.signal,
                                      h.signal == kConstant ? selector : h.signal};
      if (const auto joined = addLut(inputs, value, kEveryInput)) {
        return *joined;
      }
      if (const auto joined = addLut(inputs, ~value, kEveryInput)) {
        return complementOf(*joined);
      }
      Ref& complemented = g.negated && g.signal != kConstant ? g : h;
      if (!complemented.negated || complemented.signal == kConstant) {
        throw std::logic_error("no gate of the set joins the halves");
      }
      complemented = Ref{materialise(complemented), false};
    }
  }

  const GateTables& tables_;
  Prng prng_;
  int depth_ = 0;
  std::array<int, kInputCount> preference_{0, 1, 2, 3, 4, 5};
};

}  // namespace

Circuit buildThreeInputCircuit(const Targets& targets, std::uint64_t seed,
                               const GateTables& tables) {
  LutCircuitBuilder builder(seed, tables);
  for (const int output : builder.outputOrder()) {
    builder.buildOutput(output, targets[static_cast<std::size_t>(output)]);
  }
  return builder.circuit();
}

}  // namespace sbox_circuits
