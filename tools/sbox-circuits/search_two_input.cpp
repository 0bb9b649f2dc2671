#include "search_two_input.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "care_index.h"
#include "prng.h"
#include "search_shared.h"

namespace sbox_circuits {
namespace {

/// A gate yet to be added: `left & right`, or `left ^ right` when `exclusive`.
struct Candidate {
  bool exclusive;
  Ref left;
  Ref right;
};

/// The kinds of gate on two signals a and b up to the output's polarity: a & b, a & ~b, ~a & b,
/// ~a & ~b (an OR) and a ^ b.
constexpr int kPairKinds = 5;

/// The gate of kind `kind` (see kPairKinds) on `left` and `right`.
Candidate pairCandidate(int kind, int left, int right) {
  if (kind == kPairKinds - 1) {
    return Candidate{true, Ref{left, false}, Ref{right, false}};
  }
  return Candidate{false, Ref{left, (kind & 2) != 0}, Ref{right, (kind & 1) != 0}};
}

/// The second operand of a gate that gives a wanted function from a first one: `first ^ other`
/// when `exclusive`, else `first & other` with `first` complemented when `negateValue`; the wanted
/// function is the complement of that when `complemented`.
struct Partner {
  bool exclusive;
  bool negateValue;
  Ref other;
  bool complemented;
};

/// How a function f is split on an input bit x, L being x or its complement: g is built first,
/// then h on the inputs where L is 1 and g does not settle f yet.
///   kXor:    f = g ^ (L & h)     g is f where L is 0; h what g lacks where L is 1
///   kOr:     f = g | (L & h)     g is f where L is 0, and 0 where L is 1 and f is 0
///   kAnd:    f = g & ~(L & h)    g is f where L is 0, and 1 where L is 1 and f is 1
enum class Join : std::uint8_t { kXor, kOr, kAnd };

struct SplitChoice {
  int input;
  bool negatedLiteral;
  Join join;
};

/// One construction of the outputs of an S-box. The seed orders the outputs and the inputs; the
/// order of the inputs decides between splits that cost the same.
class CircuitBuilder : private SignalList {
public:
  /// A construction on the inputs alone, in an order of preference drawn from `seed`.
  explicit CircuitBuilder(std::uint64_t seed) : prng_(seed) {
    for (int input = 0; input < kInputCount; ++input) {
      preference_[static_cast<std::size_t>(input)] = input;
    }
    shuffle(preference_, prng_);
  }

  /// The outputs in the order to build them; drawn once, before the first is built.
  std::array<int, kOutputCount> outputOrder() { return drawOutputOrder(prng_); }

  /// Builds output `output` as a signal equal to `target` on every input.
  void buildOutput(int output, TruthTable target) {
    const auto ref = buildFunction(target, kEveryInput, kUnlimited, true);
    circuit_.outputs[static_cast<std::size_t>(output)] = materialise(*ref);
  }

  /// The gates built so far that the outputs depend on.
  [[nodiscard]] Circuit circuit() const { return removeUnusedGates(circuit_); }

private:
  /// The inputs and the gates built so far.
  [[nodiscard]] int signalCount() const { return static_cast<int>(values_.size()); }

  /// The truth table of `ref`, complemented or constant as it says.
  [[nodiscard]] TruthTable valueOf(Ref ref) const {
    const TruthTable value =
        ref.signal == kConstant ? 0 : values_[static_cast<std::size_t>(ref.signal)];
    return ref.negated ? ~value : value;
  }

  /// The truth table the gate `candidate` would have.
  [[nodiscard]] TruthTable valueOf(const Candidate& candidate) const {
    const TruthTable left = valueOf(candidate.left);
    const TruthTable right = valueOf(candidate.right);
    return candidate.exclusive ? left ^ right : left & right;
  }

  /// The gate's value, complemented when `negated`, reusing a signal that has it or its
  /// complement.
  Ref addGate(const Gate& gate, bool negated) {
    const TruthTable value = applyGate(gate, values_);
    if (const auto existing = findExisting(value, kEveryInput)) {
      return Ref{existing->signal, existing->negated != negated};
    }
    values_.push_back(value);
    circuit_.gates.push_back(gate);
    return Ref{signalCount() - 1, negated};
  }

  /// `left & right`, with no gate where a constant or one signal decides it, else one AND, OR or
  /// AND-NOT.
  Ref conjoin(Ref left, Ref right) {
    if (left.signal == kConstant) {
      return left.negated ? right : left;
    }
    if (right.signal == kConstant) {
      return right.negated ? left : right;
    }
    if (left.signal == right.signal) {
      return left.negated == right.negated ? left : Ref{kConstant, false};
    }
    if (!left.negated) {
      return addGate(Gate{right.negated ? Op::kAndNot : Op::kAnd, left.signal, right.signal},
                     false);
    }
    if (!right.negated) {
      return addGate(Gate{Op::kAndNot, right.signal, left.signal}, false);
    }
    return addGate(Gate{Op::kOr, left.signal, right.signal}, true);
  }

  /// `left ^ right`, with no gate where a constant or one signal decides it, else one XOR.
  Ref exclusiveOr(Ref left, Ref right) {
    if (left.signal == kConstant) {
      return Ref{right.signal, right.negated != left.negated};
    }
    if (right.signal == kConstant) {
      return Ref{left.signal, left.negated != right.negated};
    }
    if (left.signal == right.signal) {
      return Ref{kConstant, left.negated != right.negated};
    }
    return addGate(Gate{Op::kXor, left.signal, right.signal}, left.negated != right.negated);
  }

  /// The value of `candidate`, adding its gate where it is new.
  Ref realise(const Candidate& candidate) {
    return candidate.exclusive ? exclusiveOr(candidate.left, candidate.right)
                               : conjoin(candidate.left, candidate.right);
  }

  /// The signal index of `ref`, adding a NOT gate for a complement.
  int materialise(Ref ref) {
    if (!ref.negated) {
      return ref.signal;
    }
    values_.push_back(~values_[static_cast<std::size_t>(ref.signal)]);
    circuit_.gates.push_back(Gate{Op::kNot, ref.signal, 0});
    return signalCount() - 1;
  }

  /// A gate of an existing signal and another one; needs index_ and coverers_ made for them.
  std::optional<Ref> findOneGate(TruthTable target, TruthTable care) {
    for (int signal = 0; signal < signalCount(); ++signal) {
      const Ref ref{signal, false};
      if (const auto partner = findPartner(valueOf(ref), target, care)) {
        return combine(ref, *partner);
      }
    }
    return std::nullopt;
  }

  /// A gate of a one-gate candidate and an existing signal; needs index_ and coverers_ made for
  /// them.
  std::optional<Ref> findTwoGates(TruthTable target, TruthTable care) {
    for (int left = 0; left < signalCount(); ++left) {
      for (int right = left + 1; right < signalCount(); ++right) {
        for (int kind = 0; kind < kPairKinds; ++kind) {
          const Candidate inner = pairCandidate(kind, left, right);
          if (const auto partner = findPartner(valueOf(inner), target, care)) {
            return combine(realise(inner), *partner);
          }
        }
      }
    }
    return std::nullopt;
  }

  /// How a gate on `value` and one existing signal gives `target` on `care`; needs index_ and
  /// coverers_ made for them.
  [[nodiscard]] std::optional<Partner> findPartner(TruthTable value, TruthTable target,
                                                   TruthTable care) const {
    if (const auto other = index_.find(target ^ value)) {
      return Partner{true, false, *other, false};
    }
    for (const bool negateValue : {false, true}) {
      const TruthTable operand = negateValue ? ~value : value;
      for (const bool complemented : {false, true}) {
        // operand & other is the wanted function if both cover it and they meet nowhere else.
        const TruthTable unwanted = (complemented ? target : ~target) & care;
        if ((~unwanted & care & ~operand) != 0) {
          continue;
        }
        for (const Ref other : coverers_[complemented ? 1 : 0]) {
          if ((operand & valueOf(other) & unwanted) == 0) {
            return Partner{false, negateValue, other, complemented};
          }
        }
      }
    }
    return std::nullopt;
  }

  /// The signals, in either polarity, that are 1 wherever `target` (coverers_[0]) or its
  /// complement (coverers_[1]) is 1 on `care`.
  void findCoverers(TruthTable target, TruthTable care) {
    for (const bool complemented : {false, true}) {
      const TruthTable wanted = (complemented ? ~target : target) & care;
      std::vector<Ref>& coverers = coverers_[complemented ? 1 : 0];
      coverers.clear();
      for (int signal = 0; signal < signalCount(); ++signal) {
        for (const bool negated : {false, true}) {
          const Ref ref{signal, negated};
          if ((wanted & ~valueOf(ref)) == 0) {
            coverers.push_back(ref);
          }
        }
      }
    }
  }

  /// The wanted function made from `value` and `partner` (see Partner), with at most one gate.
  Ref combine(Ref value, const Partner& partner) {
    const Ref operand{value.signal, value.negated != partner.negateValue};
    const Ref ref =
        partner.exclusive ? exclusiveOr(operand, partner.other) : conjoin(operand, partner.other);
    return partner.complemented ? complementOf(ref) : ref;
  }

  /// A signal equal to `target` on the inputs in `care`, made with at most `budget` new gates, or
  /// nothing (and no new gates). For an output (`exact`) a complement costs a NOT gate more, so
  /// splitting is tried against a complement found.
  std::optional<Ref> buildFunction(TruthTable target, TruthTable care, std::size_t budget,
                                   bool exact = false) {
    const std::size_t mark = values_.size();
    std::optional<Attempt> found;
    if (const auto ref = lookUp(target, care, budget)) {
      if (!exact || !ref->negated) {
        return ref;
      }
      found = takeBack(mark, *ref, exact && ref->negated ? 1 : 0);
    }
    // Whatever a split makes with two gates or fewer, the look-up finds.
    if (budget <= 2) {
      return std::nullopt;
    }
    if (depth_ >= kTriedDepth) {
      return applySplit(randomSplit(target, care), target, care, budget);
    }
    return splitCheapest(target, care, budget, exact, std::move(found));
  }

  /// An existing signal, or one or two gates on existing signals, within `budget`.
  std::optional<Ref> lookUp(TruthTable target, TruthTable care, std::size_t budget) {
    const auto findOne = [&] {
      index_.rebuild(values_, care);
      findCoverers(target, care);
      return findOneGate(target, care);
    };
    return lookUpWithin(target, care, budget, findOne, [&] { return findTwoGates(target, care); });
  }

  /// The inputs worth splitting `target` on, in the order of preference.
  [[nodiscard]] std::vector<int> splitInputs(TruthTable target, TruthTable care) const {
    return inputsToSplitOn(target, care, preference_);
  }

  /// Tries every split and keeps the one that costs least, or `best` if none costs less; the
  /// first of equals in the order of preference. A split is given up as soon as it cannot cost
  /// less than the best so far.
  std::optional<Ref> splitCheapest(TruthTable target, TruthTable care, std::size_t budget,
                                   bool exact, std::optional<Attempt> best) {
    if (best && best->cost > budget) {
      best.reset();
    }
    const std::size_t mark = values_.size();
    for (const int input : splitInputs(target, care)) {
      for (const SplitChoice& choice : splitChoices(input)) {
        const std::size_t bound = best ? best->cost : budget + 1;
        if (bound == 0) {
          break;
        }
        const auto ref = applySplit(choice, target, care, bound - 1);
        if (!ref) {
          continue;
        }
        Attempt attempt = takeBack(mark, *ref, exact && ref->negated ? 1 : 0);
        if (attempt.cost < bound) {
          best = std::move(attempt);
        }
      }
    }
    if (!best) {
      return std::nullopt;
    }
    return putBack(std::move(*best));
  }

  /// Mostly the first input in the order of preference, now and then any; any join.
  SplitChoice randomSplit(TruthTable target, TruthTable care) {
    const std::vector<int> inputs = splitInputs(target, care);
    const int input =
        prng_.below(4) != 0
            ? inputs.front()
            : inputs[static_cast<std::size_t>(prng_.below(static_cast<int>(inputs.size())))];
    return SplitChoice{input, prng_.coin(),
                       kJoins[static_cast<std::size_t>(prng_.below(kJoinKinds))]};
  }

  /// The ways to split on `input` that are tried one by one: the XOR join, which leaves h the
  /// most freedom, on either polarity of the literal.
  [[nodiscard]] static std::vector<SplitChoice> splitChoices(int input) {
    return {SplitChoice{input, false, Join::kXor}, SplitChoice{input, true, Join::kXor}};
  }

  /// `target` on `care` split as `choice` says (see Join), with at most `budget` new gates;
  /// nothing, and no new gates, if the halves cannot be built within it.
  std::optional<Ref> applySplit(const SplitChoice& choice, TruthTable target, TruthTable care,
                                std::size_t budget) {
    const Ref literal{choice.input, choice.negatedLiteral};
    const TruthTable high = valueOf(literal);
    const std::size_t mark = values_.size();
    ++depth_;
    const auto g =
        buildFunction(target, care & ~(high & firstHalfSlack(choice.join, target)), budget);
    std::optional<Ref> h;
    if (g) {
      const TruthTable rest = secondHalfTarget(choice.join, target, valueOf(*g));
      const TruthTable restCare = care & high & secondHalfCare(choice.join, valueOf(*g));
      // Unless h is a constant, at least the gate that joins the halves is still to come.
      const std::size_t used = values_.size() - mark + (isConstant(rest, restCare) ? 0 : 1);
      if (used <= budget) {
        h = buildFunction(rest, restCare, budget - used);
      }
    }
    --depth_;
    if (!h) {
      truncate(mark);
      return std::nullopt;
    }
    return keepWithin(mark, joinHalves(choice.join, literal, *g, *h), budget);
  }

  /// Where L is 1, the inputs on which g is free: all for kXor, those where f is 1
  /// for kOr and 0 for kAnd.
  static TruthTable firstHalfSlack(Join join, TruthTable target) {
    switch (join) {
      case Join::kOr:
        return target;
      case Join::kAnd:
        return ~target;
      default:
        return kEveryInput;
    }
  }

  /// Where L is 1, the inputs on which h matters.
  static TruthTable secondHalfCare(Join join, TruthTable g) {
    switch (join) {
      case Join::kOr:
        return ~g;
      case Join::kAnd:
        return g;
      default:
        return kEveryInput;
    }
  }

  /// Where L is 1, what h must be.
  static TruthTable secondHalfTarget(Join join, TruthTable target, TruthTable g) {
    switch (join) {
      case Join::kXor:
        return target ^ g;
      case Join::kAnd:
        return ~target;
      default:
        return target;
    }
  }

  /// f from g, h and the literal L, as `join` says (see Join).
  Ref joinHalves(Join join, Ref literal, Ref g, Ref h) {
    switch (join) {
      case Join::kXor:
        return exclusiveOr(g, conjoin(literal, h));
      case Join::kOr:
        return complementOf(conjoin(complementOf(g), complementOf(conjoin(literal, h))));
      case Join::kAnd:
        return conjoin(g, complementOf(conjoin(literal, h)));
    }
    return g;
  }

  static constexpr int kJoinKinds = 3;
  static constexpr std::array<Join, kJoinKinds> kJoins{Join::kXor, Join::kOr, Join::kAnd};

  Prng prng_;
  CareIndex index_;
  std::array<std::vector<Ref>, 2> coverers_;
  int depth_ = 0;
  std::array<int, kInputCount> preference_{};
};

}  // namespace

Circuit buildTwoInputCircuit(const Targets& targets, std::uint64_t seed) {
  CircuitBuilder builder(seed);
  for (const int output : builder.outputOrder()) {
    builder.buildOutput(output, targets[static_cast<std::size_t>(output)]);
  }
  return builder.circuit();
}

}  // namespace sbox_circuits
