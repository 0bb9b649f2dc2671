// Derives Boolean circuits for each of the eight DES S-boxes, of three kinds (two-input gates;
// those and a bit-select; any three-input functions), and writes them as a C++ header of
// function templates over bitsliced lanes. README.md beside this file tells how it searches.
//
//   generate_sbox_circuits OUTPUT.h
//       Writes the header from the seeds in kRecordedSeeds. The output depends on nothing but this
//       source: the same bytes on every platform and every run.
//   generate_sbox_circuits --search SECONDS --kind KIND [--sbox N] [--first-seed S]
//       Tries consecutive seeds for SECONDS on each S-box (or on S-box N alone) and prints the
//       best seed found for each, with its gate count, in the form kRecordedSeeds takes.
//
// Every signal is its truth table over the 64 S-box inputs, so a function wanted only on some
// inputs (a care mask) can be looked for among the signals already built, or one or two gates away
// from them. Failing that, it is split into two functions with smaller care masks, built the same
// way. Near the top every split is tried, each given up once it cannot beat the cheapest so far,
// and the cheapest kept; deeper down one is drawn at random. The four outputs are built one after
// another, each on the signals of those before it. A seed fixes the order of the outputs and the
// order in which splits are tried, which decides between splits of equal cost, and every random
// draw.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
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

enum class Op : std::uint8_t { kAnd, kOr, kXor, kAndNot, kNot, kSelect, kLut };

/// `left op right`; kAndNot is `left & ~right` and kNot ignores `right`. kSelect is `third ?
/// right : left`, bit by bit. kLut is the three-input function whose value for input bits (l, r,
/// t) is bit 4 * l + 2 * r + t of `table`.
struct Gate {
  Op op;
  int left;
  int right;
  int third = 0;
  std::uint8_t table = 0;
};

int operandCount(Op op) {
  switch (op) {
    case Op::kNot:
      return 1;
    case Op::kSelect:
    case Op::kLut:
      return 3;
    default:
      return 2;
  }
}

/// The three-input function `table` (see Gate) on whole truth tables, from its minterms.
TruthTable applyTable(std::uint8_t table, TruthTable left, TruthTable right, TruthTable third) {
  TruthTable value = 0;
  for (unsigned minterm = 0; minterm < 8; ++minterm) {
    if (((table >> minterm) & 1U) != 0) {
      value |= ((minterm & 4U) != 0 ? left : ~left) & ((minterm & 2U) != 0 ? right : ~right) &
               ((minterm & 1U) != 0 ? third : ~third);
    }
  }
  return value;
}

TruthTable applyGate(const Gate& gate, const std::vector<TruthTable>& values) {
  const auto valueOf = [&values](int signal) { return values[static_cast<std::size_t>(signal)]; };
  const TruthTable left = valueOf(gate.left);
  switch (gate.op) {
    case Op::kAnd:
      return left & valueOf(gate.right);
    case Op::kOr:
      return left | valueOf(gate.right);
    case Op::kXor:
      return left ^ valueOf(gate.right);
    case Op::kAndNot:
      return left & ~valueOf(gate.right);
    case Op::kNot:
      return ~left;
    case Op::kSelect:
      return (left & ~valueOf(gate.third)) | (valueOf(gate.right) & valueOf(gate.third));
    case Op::kLut:
      return applyTable(gate.table, left, valueOf(gate.right), valueOf(gate.third));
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
    values.push_back(applyGate(gate, values));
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

std::vector<int> operandsOf(const Gate& gate) {
  const std::array<int, 3> all{gate.left, gate.right, gate.third};
  return {all.begin(), all.begin() + operandCount(gate.op)};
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
      for (const int operand : operandsOf(gate)) {
        used[static_cast<std::size_t>(operand)] = true;
      }
    }
  }
  std::vector<int> renumbered(signalCount, 0);
  Circuit kept;
  for (std::size_t signal = 0; signal < signalCount; ++signal) {
    if (signal < kInputCount) {
      renumbered[signal] = static_cast<int>(signal);
    } else if (used[signal]) {
      Gate gate = circuit.gates[signal - kInputCount];
      const auto renumber = [&renumbered](int operand) {
        return renumbered[static_cast<std::size_t>(operand)];
      };
      gate.left = renumber(gate.left);
      gate.right = operandCount(gate.op) > 1 ? renumber(gate.right) : 0;
      gate.third = operandCount(gate.op) > 2 ? renumber(gate.third) : 0;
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

/// The inputs worth splitting `target` on, in the order of `preference`: those it depends on
/// within `care`, or failing those, any that divides `care`.
std::vector<int> inputsToSplitOn(TruthTable target, TruthTable care,
                                 const std::array<int, kInputCount>& preference) {
  std::vector<int> inputs;
  for (const int input : preference) {
    if (dependsOn(target, care, input)) {
      inputs.push_back(input);
    }
  }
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

/// A constant, or a signal of `values`, equal to `target` on `care` or its complement there.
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

/// Gate signals tried as selectors besides the inputs, drawn at random, at each split.
constexpr int kGateSelectors = 2;
/// The pairs of signals tried at each split of a three-input construction.
constexpr int kPairSplits = 1;
/// The pairs of signals on which two three-input gates are looked for.
constexpr int kTwoGatePairs = 16;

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

/// The outputs in the order to build them, later ones reusing the signals of earlier ones.
std::array<int, kOutputCount> drawOutputOrder(Prng& prng) {
  std::array<int, kOutputCount> order{0, 1, 2, 3};
  shuffle(order, prng);
  return order;
}

/// The signals a construction has built so far, each input then each gate, with the gates; an
/// attempt's signals can be taken off the end and put back.
class SignalList {
protected:
  /// Removes the signals from `mark` on, to be put back if this attempt wins; it costs its gates
  /// and `extraCost` more.
  Attempt takeBack(std::size_t mark, Ref result, std::size_t extraCost = 0) {
    const auto firstGate = static_cast<std::ptrdiff_t>(mark - kInputCount);
    Attempt attempt{{values_.begin() + static_cast<std::ptrdiff_t>(mark), values_.end()},
                    {circuit_.gates.begin() + firstGate, circuit_.gates.end()},
                    result,
                    0};
    attempt.cost = attempt.gates.size() + extraCost;
    truncate(mark);
    return attempt;
  }

  /// Puts back the signals of an attempt taken back at the current end.
  Ref putBack(Attempt attempt) {
    values_.insert(values_.end(), attempt.values.begin(), attempt.values.end());
    circuit_.gates.insert(circuit_.gates.end(), attempt.gates.begin(), attempt.gates.end());
    return attempt.result;
  }

  void truncate(std::size_t signalCount) {
    values_.resize(signalCount);
    circuit_.gates.resize(signalCount - kInputCount);
  }

  std::vector<TruthTable> values_ = inputTruthTables();
  Circuit circuit_;
};

/// One construction of the outputs of an S-box. The seed orders the outputs and the inputs; the
/// order of the inputs decides between splits that cost the same.
class CircuitBuilder : private SignalList {
public:
  explicit CircuitBuilder(std::uint64_t seed) : prng_(seed) {
    for (int input = 0; input < kInputCount; ++input) {
      preference_[static_cast<std::size_t>(input)] = input;
    }
    shuffle(preference_, prng_);
  }

  std::array<int, kOutputCount> outputOrder() { return drawOutputOrder(prng_); }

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
  Ref addGate(const Gate& gate, bool negated) {
    const TruthTable value = applyGate(gate, values_);
    if (const auto existing = findExisting(value, kEveryInput)) {
      return Ref{existing->signal, existing->negated != negated};
    }
    values_.push_back(value);
    circuit_.gates.push_back(gate);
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
      return addGate(Gate{right.negated ? Op::kAndNot : Op::kAnd, left.signal, right.signal},
                     false);
    }
    if (!right.negated) {
      return addGate(Gate{Op::kAndNot, right.signal, left.signal}, false);
    }
    return addGate(Gate{Op::kOr, left.signal, right.signal}, true);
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
    return addGate(Gate{Op::kXor, left.signal, right.signal}, left.negated != right.negated);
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
    return findSignal(values_, target, care);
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

  /// Removes the signals from `mark` on, to be put back if this attempt wins.
  /// See Join.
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

Circuit buildCircuit(const Targets& targets, std::uint64_t seed) {
  CircuitBuilder builder(seed);
  for (const int output : builder.outputOrder()) {
    builder.buildOutput(output, targets[static_cast<std::size_t>(output)]);
  }
  return builder.circuit();
}

/// The truth table of the minterm `minterm` (see Gate) of three signals.
TruthTable mintermOf(unsigned minterm, TruthTable left, TruthTable right, TruthTable third) {
  return ((minterm & 4U) != 0 ? left : ~left) & ((minterm & 2U) != 0 ? right : ~right) &
         ((minterm & 1U) != 0 ? third : ~third);
}

/// The values of three-input gate positions 0, 1 and 2 in the order of a table's bits.
constexpr std::array<unsigned, 3> kPositionTables{0xF0, 0xCC, 0xAA};

/// A gate of a restricted set written as a three-input table: `op` on the inputs in positions
/// `left`, `right` and `third` (as many as it reads).
struct GateForm {
  std::uint8_t table;
  Op op;
  int left;
  int right;
  int third;
};

std::uint8_t formTable(Op op, int left, int right, int third) {
  std::vector<TruthTable> positions(kPositionTables.begin(), kPositionTables.end());
  return static_cast<std::uint8_t>(applyGate(Gate{op, left, right, third}, positions) & 0xFFU);
}

/// The gates of a circuit with a bit-select: AND, OR, XOR, AND-NOT and NOT on any of the three
/// positions and the bit-select with any of them as the selector.
std::vector<GateForm> bitSelectForms() {
  std::vector<GateForm> forms;
  const auto add = [&forms](Op op, int left, int right, int third) {
    forms.push_back(GateForm{formTable(op, left, right, third), op, left, right, third});
  };
  for (int left = 0; left < 3; ++left) {
    add(Op::kNot, left, left, left);
    for (int right = 0; right < 3; ++right) {
      if (right == left) {
        continue;
      }
      add(Op::kAndNot, left, right, right);
      if (left < right) {
        add(Op::kAnd, left, right, right);
        add(Op::kOr, left, right, right);
        add(Op::kXor, left, right, right);
      }
      add(Op::kSelect, left, right, 3 - left - right);
    }
  }
  return forms;
}

/// For a kind of gate, the table to use where only some cells of a three-input gate are wanted:
/// the first allowed table that agrees with the wanted bits, if any does.
class GateTables {
public:
  /// Every three-input function.
  GateTables() {
    for (unsigned table = 0; table < 256; ++table) {
      allow(static_cast<std::uint8_t>(table));
    }
  }

  explicit GateTables(const std::vector<GateForm>& forms) : forms_(forms) {
    for (const GateForm& form : forms) {
      allow(form.table);
    }
  }

  /// The table whose bits in `mask` are `bits`.
  [[nodiscard]] std::optional<std::uint8_t> fit(unsigned mask, unsigned bits) const {
    const int table = fits_[mask * 256 + bits];
    return table < 0 ? std::nullopt : std::optional<std::uint8_t>(table);
  }

  [[nodiscard]] bool allowsEveryFunction() const { return forms_.empty(); }

  /// How a gate of the set computes `table`, or nothing for a set of every function.
  [[nodiscard]] std::optional<GateForm> formOf(std::uint8_t table) const {
    for (const GateForm& form : forms_) {
      if (form.table == table) {
        return form;
      }
    }
    return std::nullopt;
  }

private:
  void allow(std::uint8_t table) {
    for (unsigned mask = 0; mask < 256; ++mask) {
      int& fit = fits_[mask * 256 + (table & mask)];
      if (fit < 0) {
        fit = table;
      }
    }
  }

  std::vector<GateForm> forms_;
  std::vector<int> fits_ = std::vector<int>(std::size_t{256} * 256, -1);
};

/// One construction of the outputs of an S-box from gates seen as three-input tables: any
/// table, or only those of a set (`tables`), so that a complement costs nothing where a gate of
/// the set takes it. A function is looked for among the signals, then as one gate on any three of
/// them, then as a gate on two signals and a gate on three more; failing those it is split on a
/// selector s into f = s ? h : g, one gate more, g and h each wanted on its half of the care set
/// only, or on the pair of signals that leaves it undecided on the fewest inputs.
class LutCircuitBuilder : private SignalList {
public:
  LutCircuitBuilder(std::uint64_t seed, const GateTables& tables) : tables_(tables), prng_(seed) {
    shuffle(preference_, prng_);
  }

  std::array<int, kOutputCount> outputOrder() { return drawOutputOrder(prng_); }

  void buildOutput(int output, TruthTable target) {
    const auto ref = buildFunction(target, kEveryInput, kUnlimited);
    circuit_.outputs[static_cast<std::size_t>(output)] = materialise(*ref);
  }

  [[nodiscard]] Circuit circuit() const { return removeUnusedGates(circuit_); }

private:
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

  [[nodiscard]] TruthTable valueOf(int signal) const {
    return values_[static_cast<std::size_t>(signal)];
  }

  [[nodiscard]] TruthTable valueOf(Ref ref) const {
    const TruthTable value = ref.signal == kConstant ? 0 : valueOf(ref.signal);
    return ref.negated ? ~value : value;
  }

  [[nodiscard]] std::optional<Ref> findExisting(TruthTable target, TruthTable care) const {
    return findSignal(values_, target, care);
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

  std::optional<Ref> buildFunction(TruthTable target, TruthTable care, std::size_t budget) {
    if (const auto ref = findExisting(target, care)) {
      return ref;
    }
    if (budget == 0) {
      return std::nullopt;
    }
    if (const auto ref = findOneGate(target, care)) {
      return ref;
    }
    if (budget == 1) {
      return std::nullopt;
    }
    const std::size_t mark = values_.size();
    if (const auto ref = findTwoGates(target, care)) {
      if (values_.size() - mark <= budget) {
        return ref;
      }
      truncate(mark);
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

Circuit buildLutCircuit(const Targets& targets, std::uint64_t seed, const GateTables& tables) {
  LutCircuitBuilder builder(seed, tables);
  for (const int output : builder.outputOrder()) {
    builder.buildOutput(output, targets[static_cast<std::size_t>(output)]);
  }
  return builder.circuit();
}

/// The circuit with each three-input gate's inputs reordered, its table with them, so that the
/// first is one the gate reads for the last time where there is one. The AVX-512 instruction
/// writes its result over its first input: a first input still wanted later costs a register copy.
Circuit putDyingInputFirst(Circuit circuit) {
  std::vector<std::size_t> lastReader(kInputCount + circuit.gates.size(), 0);
  for (std::size_t index = 0; index < circuit.gates.size(); ++index) {
    for (const int operand : operandsOf(circuit.gates[index])) {
      lastReader[static_cast<std::size_t>(operand)] = index;
    }
  }
  for (const int output : circuit.outputs) {
    lastReader[static_cast<std::size_t>(output)] = circuit.gates.size();
  }
  for (std::size_t index = 0; index < circuit.gates.size(); ++index) {
    Gate& gate = circuit.gates[index];
    const std::array<int, 3> inputs{gate.left, gate.right, gate.third};
    for (std::size_t first = 1; first < 3; ++first) {
      const auto dies = [&](std::size_t position) {
        return lastReader[static_cast<std::size_t>(inputs[position])] == index;
      };
      if (dies(0) || !dies(first)) {
        continue;
      }
      // Swap positions 0 and `first`: the new table reads each old position from the new one.
      std::array<TruthTable, 3> positions{kPositionTables[0], kPositionTables[1],
                                          kPositionTables[2]};
      std::swap(positions[0], positions[first]);
      gate.table = static_cast<std::uint8_t>(
          applyTable(gate.table, positions[0], positions[1], positions[2]) & 0xFFU);
      std::swap(gate.left, first == 1 ? gate.right : gate.third);
      break;
    }
  }
  return circuit;
}

/// The circuit with each three-input gate written as the gate of the set that computes it.
Circuit toGateForms(Circuit circuit, const GateTables& tables) {
  for (Gate& gate : circuit.gates) {
    const std::array<int, 3> inputs{gate.left, gate.right, gate.third};
    const GateForm form = tables.formOf(gate.table).value();
    const auto at = [&inputs](int position) { return inputs[static_cast<std::size_t>(position)]; };
    gate = Gate{form.op, at(form.left), at(form.right), at(form.third)};
  }
  return circuit;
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
    case Op::kSelect:
      return "Gates::select(" + left + ", " + right + ", " + signalName(gate.third) + ")";
    case Op::kLut: {
      std::ostringstream table;
      table << "0x" << std::hex << std::setw(2) << std::setfill('0') << unsigned{gate.table};
      return "Gates::template lut3<" + table.str() + ">(" + left + ", " + right + ", " +
             signalName(gate.third) + ")";
    }
  }
  return {};
}

/// The three kinds of circuit, each for the instruction sets whose gates it counts one each.
enum class Kind { kTwoInput, kBitSelect, kLut3 };
constexpr int kKindCount = 3;
constexpr std::array<Kind, kKindCount> kKinds{Kind::kTwoInput, Kind::kBitSelect, Kind::kLut3};

struct KindNames {
  const char* option;    ///< in --kind
  const char* function;  ///< prefix of the S-box functions, "" for none
  const char* constant;  ///< the array of gate counts
  const char* gates;     ///< what counts one gate
};

constexpr std::array<KindNames, kKindCount> kKindNames{{
    {"two-input", "", "kTwoInputSboxGates", "AND, OR, XOR, AND-NOT and NOT"},
    {"bit-select", "select", "kBitSelectSboxGates", "those and a bit-select"},
    {"lut3", "lut3", "kLut3SboxGates", "any function of three inputs"},
}};

const KindNames& namesOf(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The seed of the smallest circuit found by --search, for each kind and S-box.
constexpr std::array<std::array<std::uint64_t, kSboxCount>, kKindCount> kRecordedSeeds{{
    {0x2a, 0x107, 0x21a, 0xbe, 0x1fc, 0x22, 0xd0, 0x260},
    {0x11, 0x113, 0xba, 0x31, 0x3, 0x14d, 0x81, 0xb},
    {0x390, 0x11, 0x167, 0xfa, 0x3fd, 0x26, 0x5a, 0xb5},
}};

Circuit buildCircuitOf(Kind kind, const Targets& targets, std::uint64_t seed) {
  static const GateTables everyFunction;
  static const GateTables bitSelect(bitSelectForms());
  switch (kind) {
    case Kind::kTwoInput:
      return buildCircuit(targets, seed);
    case Kind::kBitSelect:
      return toGateForms(buildLutCircuit(targets, seed, bitSelect), bitSelect);
    case Kind::kLut3:
      return putDyingInputFirst(buildLutCircuit(targets, seed, everyFunction));
  }
  return {};
}

std::string functionName(Kind kind, int sbox) {
  const std::string prefix = namesOf(kind).function;
  return (prefix.empty() ? "sbox" : prefix + "Sbox") + std::to_string(sbox + 1);
}

void writeSboxFunction(std::ostream& out, Kind kind, int sbox, const Circuit& circuit) {
  out << (kind == Kind::kTwoInput ? "template <typename Lane>\n"
                                  : "template <typename Gates, typename Lane>\n")
      << "inline void " << functionName(kind, sbox)
      << "(Lane a1, Lane a2, Lane a3, Lane a4, Lane a5, Lane a6,\n"
      << "    Lane& o1, Lane& o2, Lane& o3, Lane& o4) {\n";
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
// 8 * o1 + 4 * o2 + 2 * o3 + o4. Each S-box comes as three circuits:
//   sboxN<Lane>                the operators &, |, ^ and ~ of Lane, for any instruction set;
//   selectSboxN<Gates, Lane>   those and Gates::select(off, on, selector), selector ? on : off
//                              bit by bit, for instruction sets with a bit-select;
//   lut3SboxN<Gates, Lane>     Gates::template lut3<T>(x, y, z) alone, the three-input function
//                              whose value is bit 4 * x + 2 * y + z of T.
//
)";

std::string gateCounts(const std::vector<Circuit>& circuits) {
  std::size_t total = 0;
  std::ostringstream counts;
  for (std::size_t sbox = 0; sbox < circuits.size(); ++sbox) {
    total += circuits[sbox].gates.size();
    counts << (sbox == 0 ? "" : ", ") << "S" << sbox + 1 << " " << circuits[sbox].gates.size();
  }
  counts << "; total " << total << ", average " << formatAverage(total) << ".";
  return counts.str();
}

void writeGateCountArray(std::ostream& out, Kind kind, const std::vector<Circuit>& circuits) {
  out << "inline constexpr std::array<int, " << kSboxCount << "> " << namesOf(kind).constant << "{";
  for (std::size_t sbox = 0; sbox < circuits.size(); ++sbox) {
    out << (sbox == 0 ? "" : ", ") << circuits[sbox].gates.size();
  }
  out << "};\n";
}

using CircuitsByKind = std::array<std::vector<Circuit>, kKindCount>;

std::string renderHeader(const CircuitsByKind& circuits) {
  std::ostringstream out;
  out << kHeaderPreamble << "// Gates, counting one each:\n";
  for (const Kind kind : kKinds) {
    const auto& ofKind = circuits[static_cast<std::size_t>(kind)];
    out << "// - " << namesOf(kind).gates << ":\n//   " << gateCounts(ofKind) << "\n";
  }
  out << "#pragma once\n\n#include <array>\n\nnamespace tarvik::des {\n\n"
      << "/// The gates of each kind of circuit, S1 to S8, as counted above.\n";
  for (const Kind kind : kKinds) {
    writeGateCountArray(out, kind, circuits[static_cast<std::size_t>(kind)]);
  }
  out << "\n// clang-format off\n";
  for (const Kind kind : kKinds) {
    const auto& ofKind = circuits[static_cast<std::size_t>(kind)];
    for (std::size_t sbox = 0; sbox < ofKind.size(); ++sbox) {
      out << "\n";
      writeSboxFunction(out, kind, static_cast<int>(sbox), ofKind[sbox]);
    }
  }
  out << "// clang-format on\n\n}  // namespace tarvik::des\n";
  return out.str();
}

int writeRecordedCircuits(const std::string& path) {
  CircuitsByKind circuits;
  for (const Kind kind : kKinds) {
    for (std::size_t sbox = 0; sbox < kSboxCount; ++sbox) {
      const Targets targets = outputTruthTables(kSboxes[sbox]);
      const Circuit circuit =
          buildCircuitOf(kind, targets, kRecordedSeeds[static_cast<std::size_t>(kind)][sbox]);
      if (!computesTargets(circuit, targets)) {
        std::cerr << "generate_sbox_circuits: internal error: the " << namesOf(kind).option
                  << " circuit for S" << sbox + 1 << " is wrong\n";
        return EXIT_FAILURE;
      }
      circuits[static_cast<std::size_t>(kind)].push_back(circuit);
    }
  }
  std::ofstream file(path, std::ios::binary);
  file << renderHeader(circuits);
  file.close();
  if (!file) {
    std::cerr << "generate_sbox_circuits: cannot write " << path << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

struct SearchResult {
  std::uint64_t seed;
  std::size_t gates;
  std::uint64_t tried;
};

SearchResult searchSbox(Kind kind, int sbox, std::uint64_t firstSeed, double seconds) {
  const Targets targets = outputTruthTables(kSboxes[static_cast<std::size_t>(sbox)]);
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

struct SearchRequest {
  double seconds = 0;
  std::optional<Kind> kind;
  int onlySbox = -1;  ///< every S-box when negative
  std::uint64_t firstSeed = 1;
};

int searchSeeds(const SearchRequest& request) {
  for (int sbox = 0; sbox < kSboxCount; ++sbox) {
    if (request.onlySbox >= 0 && sbox != request.onlySbox) {
      continue;
    }
    const SearchResult result = searchSbox(*request.kind, sbox, request.firstSeed, request.seconds);
    std::cout << "    0x" << std::hex << result.seed << std::dec << ",  // S" << sbox + 1 << ": "
              << result.gates << " gates (" << result.tried << " seeds tried)\n"
              << std::flush;
  }
  return EXIT_SUCCESS;
}

/// Writes what is wrong and the usage; the exit status of a bad command line.
int reportUsage(const std::string& problem) {
  std::cerr << "generate_sbox_circuits: " << problem << "\n"
            << "usage: generate_sbox_circuits OUTPUT.h\n"
            << "       generate_sbox_circuits --search SECONDS --kind two-input|bit-select|lut3\n"
            << "                              [--sbox 1-8] [--first-seed S]\n";
  return 2;
}

/// The whole of `text` as a number, or nothing; no sign, which an unsigned number would wrap.
template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
  if (text.empty() || text[0] == '-' || text[0] == '+') {
    return std::nullopt;
  }
  std::istringstream in(text);
  Number number{};
  if (!(in >> number) || !in.eof()) {
    return std::nullopt;
  }
  return number;
}

std::optional<Kind> parseKind(const std::string& text) {
  for (const Kind kind : kKinds) {
    if (text == namesOf(kind).option) {
      return kind;
    }
  }
  return std::nullopt;
}

/// The problem with option `name` and its `value`, or "" when they are taken into `request`.
std::string takeOption(const std::string& name, const std::string& value, SearchRequest& request) {
  if (name == "--kind") {
    request.kind = parseKind(value);
    return request.kind ? "" : "--kind takes two-input, bit-select or lut3, not '" + value + "'";
  }
  if (name == "--sbox") {
    const auto sbox = parseNumber<int>(value);
    if (!sbox || *sbox < 1 || *sbox > kSboxCount) {
      return "--sbox takes 1 to 8, not '" + value + "'";
    }
    request.onlySbox = *sbox - 1;
    return "";
  }
  if (name == "--first-seed") {
    const auto seed = parseNumber<std::uint64_t>(value);
    request.firstSeed = seed.value_or(0);
    return seed ? "" : "--first-seed takes a whole number, not '" + value + "'";
  }
  return "unknown option '" + name + "'";
}

int runSearch(const std::vector<std::string>& args) {
  SearchRequest request;
  const auto seconds = args.size() > 1 ? parseNumber<double>(args[1]) : std::nullopt;
  if (!seconds || !(*seconds > 0)) {
    return reportUsage("--search takes a number of seconds above 0");
  }
  request.seconds = *seconds;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 == args.size()) {
      return reportUsage("'" + args[i] + "' needs a value");
    }
    const std::string problem = takeOption(args[i], args[i + 1], request);
    if (!problem.empty()) {
      return reportUsage(problem);
    }
  }
  if (!request.kind) {
    return reportUsage("--search needs --kind");
  }
  return searchSeeds(request);
}

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0].rfind("--", 0) != 0) {
    return writeRecordedCircuits(args[0]);
  }
  if (!args.empty() && args[0] == "--search") {
    return runSearch(args);
  }
  return reportUsage(args.empty() ? "no arguments" : "unknown arguments");
} catch (const std::exception& error) {
  std::cerr << "generate_sbox_circuits: " << error.what() << "\n";
  return EXIT_FAILURE;
}
