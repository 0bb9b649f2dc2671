// Derives a Boolean circuit for each of the eight DES S-boxes and writes them as a C++ header of
// function templates over bitsliced lanes.
//
//   generate_sbox_circuits OUTPUT.h
//       Writes the header from the seeds in kRecordedSeeds. The output depends on nothing but this
//       source: the same bytes on every platform and every run.
//   generate_sbox_circuits --search SECONDS [--sbox N] [--first-seed S]
//       Tries consecutive seeds for SECONDS on each S-box (or on S-box N alone) and prints the
//       best seed found for each, with its gate count, in the form kRecordedSeeds takes.
//
// A seed drives one randomised greedy construction. Every signal is its truth table over the 64
// S-box inputs, so a function wanted only on some inputs (a care mask) can be looked for among the
// signals already built, or one or two gates away from them, before it is split on an input bit
// into two smaller functions. The four outputs of an S-box share one pool of signals.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSboxCount = 8;
constexpr int kInputCount = 6;
constexpr int kOutputCount = 4;

using SboxTable = std::array<std::array<int, 16>, 4>;  // [row][column]

// FIPS 46-3, S1 to S8.
constexpr std::array<SboxTable, kSboxCount> kSboxes = {{
    {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
      {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
      {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
      {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}}},
    {{{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
      {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
      {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
      {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}}},
    {{{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
      {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
      {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
      {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}}},
    {{{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
      {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
      {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
      {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}}},
    {{{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
      {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
      {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
      {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}}},
    {{{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
      {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
      {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
      {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}}},
    {{{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
      {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
      {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
      {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}}},
    {{{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
      {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
      {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
      {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}},
}};

// The seed of the smallest circuit found for each S-box by --search.
constexpr std::array<std::uint64_t, kSboxCount> kRecordedSeeds = {0xb,  0x4c, 0x16, 0x1a,
                                                                  0x18, 0x5,  0x15, 0xb};

/// Bit i holds a signal's value for S-box input i, whose six bits from the most significant down
/// are a1 to a6.
using TruthTable = std::uint64_t;
constexpr TruthTable kEveryInput = ~TruthTable{0};

/// splitmix64: the same sequence on every platform, unlike the standard library's distributions.
class Prng {
public:
  explicit Prng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }

  /// A number below `bound` (> 0); the slight bias of the remainder does not matter here.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }

  bool coin() { return (next() >> 63U) != 0; }

private:
  std::uint64_t state_;
};

TruthTable inputTruthTable(int input) {
  TruthTable table = 0;
  for (unsigned i = 0; i < 64; ++i) {
    if (((i >> (kInputCount - 1 - input)) & 1U) != 0) {
      table |= TruthTable{1} << i;
    }
  }
  return table;
}

std::vector<TruthTable> inputTruthTables() {
  std::vector<TruthTable> tables;
  tables.reserve(kInputCount);
  for (int input = 0; input < kInputCount; ++input) {
    tables.push_back(inputTruthTable(input));
  }
  return tables;
}

using Targets = std::array<TruthTable, kOutputCount>;

Targets outputTruthTables(const SboxTable& sbox) {
  Targets targets{};
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned row = ((i >> 4U) & 2U) | (i & 1U);
    const unsigned column = (i >> 1U) & 15U;
    const auto entry = static_cast<unsigned>(sbox[row][column]);
    for (unsigned output = 0; output < kOutputCount; ++output) {
      if (((entry >> (kOutputCount - 1 - output)) & 1U) != 0) {
        targets[output] |= TruthTable{1} << i;
      }
    }
  }
  return targets;
}

enum class Op : std::uint8_t { kAnd, kOr, kXor, kAndNot, kNot };

/// `left op right`; kAndNot is `left & ~right`, kNot ignores `right`.
struct Gate {
  Op op;
  int left;
  int right;
};

TruthTable applyOp(Op op, TruthTable left, TruthTable right) {
  switch (op) {
    case Op::kAnd:
      return left & right;
    case Op::kOr:
      return left | right;
    case Op::kXor:
      return left ^ right;
    case Op::kAndNot:
      return left & ~right;
    case Op::kNot:
      return ~left;
  }
  return 0;
}

/// Signals 0 to 5 are the inputs a1 to a6; signal kInputCount + k is the output of gate k.
struct Circuit {
  std::vector<Gate> gates;
  std::array<int, kOutputCount> outputs{};
};

/// The truth table of every signal, computed from the gates alone.
std::vector<TruthTable> evaluateCircuit(const Circuit& circuit) {
  std::vector<TruthTable> values = inputTruthTables();
  values.reserve(kInputCount + circuit.gates.size());
  for (const Gate& gate : circuit.gates) {
    const TruthTable right = gate.op == Op::kNot ? 0 : values[static_cast<std::size_t>(gate.right)];
    values.push_back(applyOp(gate.op, values[static_cast<std::size_t>(gate.left)], right));
  }
  return values;
}

bool computesTargets(const Circuit& circuit, const Targets& targets) {
  const std::vector<TruthTable> values = evaluateCircuit(circuit);
  for (int output = 0; output < kOutputCount; ++output) {
    const auto signal = static_cast<std::size_t>(circuit.outputs[static_cast<std::size_t>(output)]);
    if (values[signal] != targets[static_cast<std::size_t>(output)]) {
      return false;
    }
  }
  return true;
}

/// The circuit without the gates that no output depends on, its signals renumbered in order.
Circuit removeUnusedGates(const Circuit& circuit) {
  const std::size_t signalCount = kInputCount + circuit.gates.size();
  std::vector<bool> used(signalCount, false);
  for (const int output : circuit.outputs) {
    used[static_cast<std::size_t>(output)] = true;
  }
  for (std::size_t signal = signalCount; signal-- > kInputCount;) {
    const Gate& gate = circuit.gates[signal - kInputCount];
    if (used[signal]) {
      used[static_cast<std::size_t>(gate.left)] = true;
      used[static_cast<std::size_t>(gate.op == Op::kNot ? gate.left : gate.right)] = true;
    }
  }
  std::vector<int> renumbered(signalCount, 0);
  Circuit kept;
  for (std::size_t signal = 0; signal < signalCount; ++signal) {
    if (signal < kInputCount) {
      renumbered[signal] = static_cast<int>(signal);
    } else if (used[signal]) {
      Gate gate = circuit.gates[signal - kInputCount];
      gate.left = renumbered[static_cast<std::size_t>(gate.left)];
      gate.right = gate.op == Op::kNot ? 0 : renumbered[static_cast<std::size_t>(gate.right)];
      renumbered[signal] = static_cast<int>(kInputCount + kept.gates.size());
      kept.gates.push_back(gate);
    }
  }
  for (std::size_t output = 0; output < kOutputCount; ++output) {
    kept.outputs[output] = renumbered[static_cast<std::size_t>(circuit.outputs[output])];
  }
  return kept;
}

/// A logical value: a signal or its complement, or a constant. Complements cost nothing while
/// they feed gates, as each two-input function of the AND kind with any of its inputs or its
/// output complemented is one of AND, OR and AND-NOT with the output complemented or not.
struct Ref {
  int signal;  ///< kConstant for the constant `negated`
  bool negated;
};
constexpr int kConstant = -1;

Ref complementOf(Ref ref) { return Ref{ref.signal, !ref.negated}; }

/// A gate yet to be added: `left & right`, or `left ^ right` when `exclusive`.
struct Candidate {
  bool exclusive;
  Ref left;
  Ref right;
};

/// Whether `value` is `target` on the inputs in `care` (false), its complement there (true), or
/// neither.
std::optional<bool> matchPolarity(TruthTable value, TruthTable target, TruthTable care) {
  const TruthTable differences = (value ^ target) & care;
  if (differences == 0) {
    return false;
  }
  if (differences == care) {
    return true;
  }
  return std::nullopt;
}

/// Whether `target`, seen on the inputs in `care` only, differs between some two inputs that
/// differ in input `input` alone.
bool dependsOn(TruthTable target, TruthTable care, int input) {
  const TruthTable high = inputTruthTable(input);
  const auto shift = static_cast<unsigned>(1 << (kInputCount - 1 - input));
  const TruthTable bothCared = (care & ~high) & ((care & high) >> shift);
  return (((target & ~high) ^ ((target & high) >> shift)) & bothCared) != 0;
}

/// How a function is split on an input bit x into two smaller ones, g on the half first built and
/// h on the other half (where the literal L, x or its complement, is 1):
///   kXorMux f = g ^ (L & h), g exact on the first half;
///   kOrMux  f = g | (L & h), g also 0 where f is 0 on the other half;
///   kAndMux f = g & ~(L & h), g also 1 where f is 1 on the other half.
enum class Split : std::uint8_t { kXorMux, kOrMux, kAndMux };
constexpr std::array<Split, 1> kSplits = {Split::kXorMux};

struct SplitChoice {
  int input;
  bool negatedLiteral;
  Split split;
};

/// Splits this many levels deep are chosen by trying each; deeper ones at random.
constexpr int kTriedDepth = 4;

/// One greedy construction of the circuit of one S-box, every choice drawn from a seeded PRNG.
class CircuitBuilder {
public:
  explicit CircuitBuilder(std::uint64_t seed) : prng_(seed), values_(inputTruthTables()) {
    for (int input = 0; input < kInputCount; ++input) {
      preference_[static_cast<std::size_t>(input)] = input;
    }
    shuffle(preference_);
  }

  Circuit build(const Targets& targets) {
    std::array<int, kOutputCount> order{0, 1, 2, 3};
    shuffle(order);
    for (const int output : order) {
      const Ref ref = buildFunction(targets[static_cast<std::size_t>(output)], kEveryInput);
      circuit_.outputs[static_cast<std::size_t>(output)] = materialise(ref);
    }
    return removeUnusedGates(circuit_);
  }

private:
  template <typename Array>
  void shuffle(Array& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[static_cast<std::size_t>(prng_.below(static_cast<int>(i)))]);
    }
  }

  [[nodiscard]] int signalCount() const { return static_cast<int>(values_.size()); }

  [[nodiscard]] TruthTable valueOf(Ref ref) const {
    const TruthTable value =
        ref.signal == kConstant ? 0 : values_[static_cast<std::size_t>(ref.signal)];
    return ref.negated ? ~value : value;
  }

  [[nodiscard]] TruthTable valueOf(const Candidate& candidate) const {
    const TruthTable left = valueOf(candidate.left);
    const TruthTable right = valueOf(candidate.right);
    return candidate.exclusive ? left ^ right : left & right;
  }

  /// A signal with `value`, reusing one that has it or its complement.
  Ref addGate(Op op, int left, int right, bool negated) {
    const TruthTable value = applyOp(op, values_[static_cast<std::size_t>(left)],
                                     values_[static_cast<std::size_t>(right)]);
    for (int signal = 0; signal < signalCount(); ++signal) {
      if (const auto complemented =
              matchPolarity(values_[static_cast<std::size_t>(signal)], value, kEveryInput)) {
        return Ref{signal, *complemented != negated};
      }
    }
    values_.push_back(value);
    circuit_.gates.push_back(Gate{op, left, right});
    return Ref{signalCount() - 1, negated};
  }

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
      return addGate(right.negated ? Op::kAndNot : Op::kAnd, left.signal, right.signal, false);
    }
    if (!right.negated) {
      return addGate(Op::kAndNot, right.signal, left.signal, false);
    }
    return addGate(Op::kOr, left.signal, right.signal, true);
  }

  Ref disjoin(Ref left, Ref right) {
    return complementOf(conjoin(complementOf(left), complementOf(right)));
  }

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
    return addGate(Op::kXor, left.signal, right.signal, left.negated != right.negated);
  }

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

  /// Calls `visit` with each one-gate function of two signals (the five kinds up to the output's
  /// polarity) until it returns true.
  template <typename Visit>
  bool visitOneGateCandidates(Visit visit) const {
    for (int left = 0; left < signalCount(); ++left) {
      for (int right = left + 1; right < signalCount(); ++right) {
        if (visitCandidatesOf(Ref{left, false}, Ref{right, false}, visit)) {
          return true;
        }
      }
    }
    return false;
  }

  template <typename Visit>
  static bool visitCandidatesOf(Ref left, Ref right, Visit& visit) {
    if (visit(Candidate{true, left, right})) {
      return true;
    }
    for (int polarities = 0; polarities < 4; ++polarities) {
      const Ref l{left.signal, left.negated != ((polarities & 1) != 0)};
      const Ref r{right.signal, right.negated != ((polarities & 2) != 0)};
      if (visit(Candidate{false, l, r})) {
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] std::optional<Ref> findExisting(TruthTable target, TruthTable care) const {
    if ((target & care) == 0) {
      return Ref{kConstant, false};
    }
    if ((~target & care) == 0) {
      return Ref{kConstant, true};
    }
    for (int signal = 0; signal < signalCount(); ++signal) {
      if (const auto complemented =
              matchPolarity(values_[static_cast<std::size_t>(signal)], target, care)) {
        return Ref{signal, *complemented};
      }
    }
    return std::nullopt;
  }

  std::optional<Ref> findOneGate(TruthTable target, TruthTable care) {
    std::optional<Candidate> found;
    std::optional<bool> complemented;
    visitOneGateCandidates([&](const Candidate& candidate) {
      complemented = matchPolarity(valueOf(candidate), target, care);
      found = candidate;
      return complemented.has_value();
    });
    if (!complemented) {
      return std::nullopt;
    }
    const Ref ref = realise(*found);
    return *complemented ? complementOf(ref) : ref;
  }

  /// A signal equal to `target` on the inputs in `care`.
  Ref buildFunction(TruthTable target, TruthTable care) {
    if (const auto ref = findExisting(target, care)) {
      return *ref;
    }
    if (const auto ref = findOneGate(target, care)) {
      return *ref;
    }
    return splitFunction(target, care);
  }

  /// The inputs worth splitting `target` on: those it depends on within `care`, or failing
  /// those, any that divides `care`.
  [[nodiscard]] std::vector<int> splitInputs(TruthTable target, TruthTable care) const {
    std::vector<int> inputs;
    for (const int input : preference_) {
      if (dependsOn(target, care, input)) {
        inputs.push_back(input);
      }
    }
    if (inputs.empty()) {
      for (const int input : preference_) {
        const TruthTable high = inputTruthTable(input);
        if ((care & high) != 0 && (care & ~high) != 0) {
          inputs.push_back(input);
        }
      }
    }
    return inputs;
  }

  Ref splitFunction(TruthTable target, TruthTable care) {
    const SplitChoice choice =
        depth_ < kTriedDepth ? cheapestSplit(target, care) : randomSplit(target, care);
    return applySplit(choice, target, care);
  }

  /// The split that adds the fewest gates now, each tried and taken back; the first of equals in
  /// the order of preference.
  SplitChoice cheapestSplit(TruthTable target, TruthTable care) {
    SplitChoice best{};
    std::size_t fewestGates = ~std::size_t{0};
    for (const int input : splitInputs(target, care)) {
      for (const bool negated : {false, true}) {
        for (const Split split : kSplits) {
          const SplitChoice choice{input, negated, split};
          const std::size_t mark = values_.size();
          applySplit(choice, target, care);
          if (values_.size() - mark < fewestGates) {
            fewestGates = values_.size() - mark;
            best = choice;
          }
          truncate(mark);
        }
      }
    }
    return best;
  }

  SplitChoice randomSplit(TruthTable target, TruthTable care) {
    const std::vector<int> inputs = splitInputs(target, care);
    const int input =
        prng_.below(4) != 0
            ? inputs.front()
            : inputs[static_cast<std::size_t>(prng_.below(static_cast<int>(inputs.size())))];
    return SplitChoice{
        input, prng_.coin(),
        kSplits[static_cast<std::size_t>(prng_.below(static_cast<int>(kSplits.size())))]};
  }

  void truncate(std::size_t signalCount) {
    values_.resize(signalCount);
    circuit_.gates.resize(signalCount - kInputCount);
  }

  Ref applySplit(const SplitChoice& choice, TruthTable target, TruthTable care) {
    const Ref literal{choice.input, choice.negatedLiteral};
    const TruthTable other = valueOf(literal);
    Split split = choice.split;
    // The other two forms must leave g a smaller care set, or the splitting might not end.
    if ((split == Split::kOrMux && (care & other & target) == 0) ||
        (split == Split::kAndMux && (care & other & ~target) == 0)) {
      split = Split::kXorMux;
    }
    ++depth_;
    Ref result{kConstant, false};
    switch (split) {
      case Split::kXorMux: {
        const Ref g = buildFunction(target, care & ~other);
        const Ref h = buildFunction(target ^ valueOf(g), care & other);
        result = exclusiveOr(g, conjoin(literal, h));
        break;
      }
      case Split::kOrMux: {
        const Ref g = buildFunction(target, care & ~(other & target));
        const Ref h = buildFunction(target, care & other & ~valueOf(g));
        result = disjoin(g, conjoin(literal, h));
        break;
      }
      case Split::kAndMux: {
        const Ref g = buildFunction(target, care & ~(other & ~target));
        const Ref h = buildFunction(~target, care & other & valueOf(g));
        result = conjoin(g, complementOf(conjoin(literal, h)));
        break;
      }
    }
    --depth_;
    return result;
  }

  Prng prng_;
  int depth_ = 0;
  std::array<int, kInputCount> preference_{};
  std::vector<TruthTable> values_;
  Circuit circuit_;
};

Circuit buildCircuit(const Targets& targets, std::uint64_t seed) {
  return CircuitBuilder(seed).build(targets);
}

// ---- The header ----

std::string signalName(int signal) {
  return signal < kInputCount ? "a" + std::to_string(signal + 1)
                              : "t" + std::to_string(signal - kInputCount + 1);
}

std::string gateExpression(const Gate& gate) {
  const std::string left = signalName(gate.left);
  const std::string right = signalName(gate.right);
  switch (gate.op) {
    case Op::kAnd:
      return left + " & " + right;
    case Op::kOr:
      return left + " | " + right;
    case Op::kXor:
      return left + " ^ " + right;
    case Op::kAndNot:
      return left + " & ~" + right;
    case Op::kNot:
      return "~" + left;
  }
  return {};
}

void writeSboxFunction(std::ostream& out, int sbox, const Circuit& circuit) {
  out << "template <typename Lane>\n"
      << "inline void sbox" << sbox + 1
      << "(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6, Lane& o1, Lane& o2,\n"
      << "                  Lane& o3, Lane& o4) {\n";
  for (std::size_t gate = 0; gate < circuit.gates.size(); ++gate) {
    out << "  const Lane " << signalName(static_cast<int>(kInputCount + gate)) << " = "
        << gateExpression(circuit.gates[gate]) << ";\n";
  }
  for (std::size_t output = 0; output < kOutputCount; ++output) {
    out << "  o" << output + 1 << " = " << signalName(circuit.outputs[output]) << ";\n";
  }
  out << "}\n";
}

std::string formatAverage(std::size_t total) {
  const std::size_t thousandths = total * 1000 / kSboxCount;
  std::string fraction = std::to_string(thousandths % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  while (fraction.size() > 1 && fraction.back() == '0') {
    fraction.pop_back();
  }
  return std::to_string(thousandths / 1000) + "." + fraction;
}

void writeHeaderComment(std::ostream& out, const std::vector<Circuit>& circuits) {
  std::size_t total = 0;
  std::ostringstream counts;
  for (std::size_t sbox = 0; sbox < circuits.size(); ++sbox) {
    total += circuits[sbox].gates.size();
    counts << (sbox == 0 ? "" : ", ") << "S" << sbox + 1 << " " << circuits[sbox].gates.size();
  }
  out << "// Generated by tools/sbox-circuits/generate_sbox_circuits; do not edit. To regenerate, "
         "build\n"
      << "// that tool and run `generate_sbox_circuits src/protected/des/sbox_circuits.h`; the "
         "test\n"
      << "// sbox_circuits.up_to_date fails while this file differs from its output.\n"
      << "//\n"
      << "// The eight DES S-boxes as Boolean circuits over bitsliced lanes: every bit position of "
         "the\n"
      << "// lanes is one S-box evaluation. a1 to a6 are the six input bits, a1 the first; the row "
         "is\n"
      << "// 2 * a1 + a6, the column 8 * a2 + 4 * a3 + 2 * a4 + a5, and the table entry is\n"
      << "// 8 * o1 + 4 * o2 + 2 * o3 + o4. Lane is any type with the operators &, |, ^ and ~.\n"
      << "//\n"
      << "// Gates (AND, OR, XOR, AND-NOT and NOT count one each):\n"
      << "// " << counts.str() << "; total " << total << ", average " << formatAverage(total)
      << ".\n";
}

std::string renderHeader(const std::vector<Circuit>& circuits) {
  std::ostringstream out;
  writeHeaderComment(out, circuits);
  out << "#pragma once\n\nnamespace tarvik::des {\n";
  for (std::size_t sbox = 0; sbox < circuits.size(); ++sbox) {
    out << "\n";
    writeSboxFunction(out, static_cast<int>(sbox), circuits[sbox]);
  }
  out << "\n}  // namespace tarvik::des\n";
  return out.str();
}

// ---- Modes ----

int writeRecordedCircuits(const std::string& path) {
  std::vector<Circuit> circuits;
  for (std::size_t sbox = 0; sbox < kSboxCount; ++sbox) {
    const Targets targets = outputTruthTables(kSboxes[sbox]);
    circuits.push_back(buildCircuit(targets, kRecordedSeeds[sbox]));
    if (!computesTargets(circuits.back(), targets)) {
      std::cerr << "internal error: the circuit for S" << sbox + 1 << " is wrong\n";
      return EXIT_FAILURE;
    }
  }
  std::ofstream file(path, std::ios::binary);
  file << renderHeader(circuits);
  file.close();
  if (!file) {
    std::cerr << "cannot write " << path << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

struct SearchResult {
  std::uint64_t seed;
  std::size_t gates;
  std::uint64_t tried;
};

SearchResult searchSbox(int sbox, std::uint64_t firstSeed, double seconds) {
  const Targets targets = outputTruthTables(kSboxes[static_cast<std::size_t>(sbox)]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  SearchResult best{firstSeed, ~std::size_t{0}, 0};
  for (std::uint64_t seed = firstSeed; std::chrono::steady_clock::now() < deadline; ++seed) {
    const Circuit circuit = buildCircuit(targets, seed);
    ++best.tried;
    if (circuit.gates.size() < best.gates && computesTargets(circuit, targets)) {
      best.seed = seed;
      best.gates = circuit.gates.size();
    }
  }
  return best;
}

int searchSeeds(double seconds, int onlySbox, std::uint64_t firstSeed) {
  for (int sbox = 0; sbox < kSboxCount; ++sbox) {
    if (onlySbox >= 0 && sbox != onlySbox) {
      continue;
    }
    const SearchResult result = searchSbox(sbox, firstSeed, seconds);
    std::cout << "    0x" << std::hex << result.seed << std::dec << "ULL,  // S" << sbox + 1 << ": "
              << result.gates << " gates (" << result.tried << " seeds tried)\n"
              << std::flush;
  }
  return EXIT_SUCCESS;
}

int printUsage() {
  std::cerr << "usage: generate_sbox_circuits OUTPUT.h\n"
            << "       generate_sbox_circuits --search SECONDS [--sbox N] [--first-seed S]\n";
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0].rfind("--", 0) != 0) {
    return writeRecordedCircuits(args[0]);
  }
  if (args.empty() || args[0] != "--search" || args.size() % 2 != 0) {
    return printUsage();
  }
  try {
    const double seconds = std::stod(args[1]);
    int onlySbox = -1;
    std::uint64_t firstSeed = 1;
    for (std::size_t i = 2; i < args.size(); i += 2) {
      if (args[i] == "--sbox") {
        onlySbox = std::stoi(args[i + 1]) - 1;
      } else if (args[i] == "--first-seed") {
        firstSeed = std::stoull(args[i + 1], nullptr, 0);
      } else {
        return printUsage();
      }
    }
    return searchSeeds(seconds, onlySbox, firstSeed);
  } catch (const std::exception&) {
    return printUsage();
  }
}
