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
// Every signal is its truth table over the 64 S-box inputs, so a function wanted only on some
// inputs (a care mask) can be looked for among the signals already built, or one or two gates away
// from them. Failing that, it is split on an input bit into two functions with smaller care masks,
// built the same way. Near the top every split is tried, each given up once it cannot beat the
// cheapest so far, and the cheapest kept; deeper down one is drawn at random. The four outputs are
// built one after another, each on the signals of those before it. A seed fixes the order of the
// outputs and the order in which splits are tried, which decides between splits of equal cost.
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
#include <utility>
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
constexpr std::array<std::uint64_t, kSboxCount> kRecordedSeeds = {0x2a,  0x107, 0x21a, 0xbe,
                                                                  0x1fc, 0x22,  0xd0,  0x260};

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

/// The kinds of gate on two signals a and b up to the output's polarity: a & b, a & ~b, ~a & b,
/// ~a & ~b (an OR) and a ^ b.
constexpr int kPairKinds = 5;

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

/// Finds a signal by its value on the inputs in a care set, up to complement, in constant time.
class CareIndex {
public:
  void rebuild(const std::vector<TruthTable>& values, TruthTable care) {
    values_ = &values;
    care_ = care;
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
      if (slots_[slot] == kEmpty) {
        slots_[slot] = static_cast<int>(signal);
      }
    }
  }

  /// A signal equal to `target`, or to its complement, on the care set.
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

  [[nodiscard]] std::size_t slotOf(TruthTable key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 40U) & (slots_.size() - 1);
  }

  const std::vector<TruthTable>* values_ = nullptr;
  TruthTable care_ = 0;
  std::vector<int> slots_;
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

bool isConstant(TruthTable target, TruthTable care) {
  return (target & care) == 0 || (~target & care) == 0;
}

/// Whether `target`, seen on the inputs in `care` only, differs between some two inputs that
/// differ in input `input` alone.
bool dependsOn(TruthTable target, TruthTable care, int input) {
  const TruthTable high = inputTruthTable(input);
  const auto shift = static_cast<unsigned>(1 << (kInputCount - 1 - input));
  const TruthTable bothCared = (care & ~high) & ((care & high) >> shift);
  return (((target & ~high) ^ ((target & high) >> shift)) & bothCared) != 0;
}

/// A function f is split on an input bit x into g, f where the literal L (x or its complement)
/// is 0, and h on the other half: f = g ^ (L & h).
struct SplitChoice {
  int input;
  bool negatedLiteral;
};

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

template <typename Array>
void shuffle(Array& items, Prng& prng) {
  for (std::size_t i = items.size(); i > 1; --i) {
    std::swap(items[i - 1], items[static_cast<std::size_t>(prng.below(static_cast<int>(i)))]);
  }
}

/// One construction of the outputs of an S-box. The seed orders the outputs and the inputs; the
/// order of the inputs decides between splits that cost the same.
class CircuitBuilder {
public:
  explicit CircuitBuilder(std::uint64_t seed) : prng_(seed), values_(inputTruthTables()) {
    for (int input = 0; input < kInputCount; ++input) {
      preference_[static_cast<std::size_t>(input)] = input;
    }
    shuffle(preference_, prng_);
  }

  /// The outputs in the order to build them, later ones reusing the signals of earlier ones.
  std::array<int, kOutputCount> outputOrder() {
    std::array<int, kOutputCount> order{0, 1, 2, 3};
    shuffle(order, prng_);
    return order;
  }

  void buildOutput(int output, TruthTable target) {
    const auto ref = buildFunction(target, kEveryInput, kUnlimited, true);
    circuit_.outputs[static_cast<std::size_t>(output)] = materialise(*ref);
  }

  [[nodiscard]] Circuit circuit() const { return removeUnusedGates(circuit_); }

private:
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

  /// The gate's value, complemented when `negated`, reusing a signal that has it or its
  /// complement.
  Ref addGate(Op op, int left, int right, bool negated) {
    const TruthTable value = applyOp(op, values_[static_cast<std::size_t>(left)],
                                     values_[static_cast<std::size_t>(right)]);
    if (const auto existing = findExisting(value, kEveryInput)) {
      return Ref{existing->signal, existing->negated != negated};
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

  [[nodiscard]] std::optional<Ref> findExisting(TruthTable target, TruthTable care) const {
    if (isConstant(target, care)) {
      return Ref{kConstant, (target & care) != 0};
    }
    for (int signal = 0; signal < signalCount(); ++signal) {
      if (const auto complemented =
              matchPolarity(values_[static_cast<std::size_t>(signal)], target, care)) {
        return Ref{signal, *complemented};
      }
    }
    return std::nullopt;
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
      found = takeBack(mark, *ref, exact);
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

  /// `ref` if the gates from `mark` on are within `budget`; if not, nothing and no such gates.
  std::optional<Ref> keepWithin(std::size_t mark, Ref ref, std::size_t budget) {
    if (values_.size() - mark > budget) {
      truncate(mark);
      return std::nullopt;
    }
    return ref;
  }

  /// An existing signal, or one or two gates on existing signals, within `budget`.
  std::optional<Ref> lookUp(TruthTable target, TruthTable care, std::size_t budget) {
    if (const auto ref = findExisting(target, care)) {
      return ref;
    }
    if (budget == 0) {
      return std::nullopt;
    }
    index_.rebuild(values_, care);
    findCoverers(target, care);
    if (const auto ref = findOneGate(target, care)) {
      return ref;
    }
    if (budget == 1) {
      return std::nullopt;
    }
    const std::size_t mark = values_.size();
    if (const auto ref = findTwoGates(target, care)) {
      return keepWithin(mark, *ref, budget);
    }
    return std::nullopt;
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
      for (const bool negated : {false, true}) {
        const std::size_t bound = best ? best->cost : budget + 1;
        if (bound == 0) {
          break;
        }
        const auto ref = applySplit(SplitChoice{input, negated}, target, care, bound - 1);
        if (!ref) {
          continue;
        }
        Attempt attempt = takeBack(mark, *ref, exact);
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

  /// Mostly the first input in the order of preference, now and then any.
  SplitChoice randomSplit(TruthTable target, TruthTable care) {
    const std::vector<int> inputs = splitInputs(target, care);
    const int input =
        prng_.below(4) != 0
            ? inputs.front()
            : inputs[static_cast<std::size_t>(prng_.below(static_cast<int>(inputs.size())))];
    return SplitChoice{input, prng_.coin()};
  }

  /// Removes the signals from `mark` on, to be put back if this attempt wins.
  Attempt takeBack(std::size_t mark, Ref result, bool exact) {
    const auto firstGate = static_cast<std::ptrdiff_t>(mark - kInputCount);
    Attempt attempt{{values_.begin() + static_cast<std::ptrdiff_t>(mark), values_.end()},
                    {circuit_.gates.begin() + firstGate, circuit_.gates.end()},
                    result,
                    0};
    attempt.cost = attempt.gates.size() + (exact && result.negated ? 1 : 0);
    truncate(mark);
    return attempt;
  }

  /// Puts back the signals of an attempt taken back at the current end.
  Ref putBack(Attempt attempt) {
    values_.insert(values_.end(), attempt.values.begin(), attempt.values.end());
    circuit_.gates.insert(circuit_.gates.end(), attempt.gates.begin(), attempt.gates.end());
    return attempt.result;
  }

  /// f = g ^ (L & h), L the literal: g is f where L is 0, h what g lacks where L is 1.
  std::optional<Ref> applySplit(const SplitChoice& choice, TruthTable target, TruthTable care,
                                std::size_t budget) {
    const Ref literal{choice.input, choice.negatedLiteral};
    const TruthTable other = valueOf(literal);
    const std::size_t mark = values_.size();
    ++depth_;
    const auto g = buildFunction(target, care & ~other, budget);
    std::optional<Ref> h;
    if (g) {
      // Unless h is a constant, at least the XOR that joins the halves is still to come.
      const TruthTable rest = target ^ valueOf(*g);
      const std::size_t used = values_.size() - mark + (isConstant(rest, care & other) ? 0 : 1);
      if (used <= budget) {
        h = buildFunction(rest, care & other, budget - used);
      }
    }
    --depth_;
    if (!h) {
      truncate(mark);
      return std::nullopt;
    }
    return keepWithin(mark, exclusiveOr(*g, conjoin(literal, *h)), budget);
  }

  void truncate(std::size_t signalCount) {
    values_.resize(signalCount);
    circuit_.gates.resize(signalCount - kInputCount);
  }

  Prng prng_;
  CareIndex index_;
  std::array<std::vector<Ref>, 2> coverers_;
  int depth_ = 0;
  std::array<int, kInputCount> preference_{};
  std::vector<TruthTable> values_;
  Circuit circuit_;
};

Circuit buildCircuit(const Targets& targets, std::uint64_t seed) {
  CircuitBuilder builder(seed);
  for (const int output : builder.outputOrder()) {
    builder.buildOutput(output, targets[static_cast<std::size_t>(output)]);
  }
  return builder.circuit();
}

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

constexpr const char* kHeaderPreamble =
    R"(// Generated by tools/sbox-circuits/generate_sbox_circuits; do not edit. To regenerate, build
// that tool and run `generate_sbox_circuits src/protected/des/sbox_circuits.h`; the test
// sbox_circuits.up_to_date fails while this file differs from its output.
//
// The eight DES S-boxes as Boolean circuits over bitsliced lanes: every bit position of the
// lanes is one S-box evaluation. a1 to a6 are the six input bits, a1 the first; the row is
// 2 * a1 + a6, the column 8 * a2 + 4 * a3 + 2 * a4 + a5, and the table entry is
// 8 * o1 + 4 * o2 + 2 * o3 + o4. Lane is any type with the operators &, |, ^ and ~.
//
)";

void writeHeaderComment(std::ostream& out, const std::vector<Circuit>& circuits) {
  std::size_t total = 0;
  std::ostringstream counts;
  for (std::size_t sbox = 0; sbox < circuits.size(); ++sbox) {
    total += circuits[sbox].gates.size();
    counts << (sbox == 0 ? "" : ", ") << "S" << sbox + 1 << " " << circuits[sbox].gates.size();
  }
  out << kHeaderPreamble << "// Gates (AND, OR, XOR, AND-NOT and NOT count one each):\n"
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
