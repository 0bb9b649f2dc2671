#include "key_timing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "protected/digest.h"
#include "protected/file_keys.h"
#include "protected/hash_text.h"

namespace {

constexpr std::size_t kSamples = 400'000;        // a round of one step
constexpr std::size_t kCallsPerSample = 16;      // so that the clock's grain stays small
constexpr std::size_t kBatch = 16;               // samples whose inputs are copied at one go
constexpr std::size_t kPool = 64;                // random inputs, few enough to stay in cache
constexpr std::size_t kHashTextLength = 40;      // a SHA-1 hash text
constexpr std::size_t kTripleDesKeyLength = 16;  // K1 and K2

// Random order cancels whatever disturbs the clock without regard to the class, not what follows
// the class unforeseen: where each class's inputs lie in memory is one such, and measureClasses
// keeps it from the clock. Against others, every step runs in three rounds, interleaved with the
// other steps, and is judged by the median of its three t, so that one disturbed round decides
// nothing; a real leak is over the threshold in every round. The control is judged by the same
// rule: it gets no easier to pass.
constexpr std::size_t kRounds = 3;

using HexText = std::array<char, kHashTextLength>;
using TripleDesKey = std::array<unsigned char, kTripleDesKeyLength>;

struct Moments {
  double count = 0;
  double mean = 0;
  double squares = 0;  // sum of squared differences from the mean (Welford)
  void add(double value) {
    count += 1;
    const double delta = value - mean;
    mean += delta / count;
    squares += delta * (value - mean);
  }
  double variance() const { return squares / (count - 1); }
};

double welchT(const Moments& a, const Moments& b) {
  return (a.mean - b.mean) / std::sqrt(a.variance() / a.count + b.variance() / b.count);
}

/// Welch's t of class 0 against class 1 over the samples no slower than the 90th percentile of
/// both together. Preemptions and interrupts make a few samples far slower than the rest; left
/// in, they swamp the variance and hide a leak of a nanosecond a call. A cut that is blind to
/// the class leaves two classes that take the same time with one distribution.
double croppedWelchT(const std::vector<double>& durations,
                     const std::vector<unsigned char>& classOf) {
  std::vector<double> sorted = durations;
  const auto cut = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 9 / 10);
  std::nth_element(sorted.begin(), cut, sorted.end());
  Moments classes[2];
  for (std::size_t sample = 0; sample < durations.size(); ++sample) {
    if (durations[sample] <= *cut) {
      classes[classOf[sample]].add(durations[sample]);
    }
  }
  return welchT(classes[0], classes[1]);
}

/// Times `step` on inputs of two classes in random order, each sample `kCallsPerSample` calls:
/// `fixed` in every call, or the inputs of `varied` in turn. Returns croppedWelchT of the fixed
/// class against the varied one. Nothing near the clock depends on the class but the inputs'
/// bytes: the classes are drawn beforehand, and a batch of samples' inputs is copied, before
/// its first sample, to places that depend on the sample's number alone.
template <typename Input, typename Step>
double measureClasses(std::mt19937& random, const Input& fixed, const std::vector<Input>& varied,
                      Step step) {
  std::vector<Input> inputs(2 * kPool, fixed);  // slot 2k of the fixed class, 2k + 1 varied
  for (std::size_t k = 0; k < kPool; ++k) {
    inputs[2 * k + 1] = varied[k % varied.size()];
  }
  std::vector<unsigned char> classOf(kSamples);
  std::bernoulli_distribution pick;
  for (unsigned char& sampleClass : classOf) {
    sampleClass = pick(random) ? 1 : 0;
  }
  std::vector<double> durations(kSamples);
  std::vector<std::array<Input, kCallsPerSample>> batch(kBatch);
  for (std::size_t sample = 0; sample < kSamples; ++sample) {
    if (sample % kBatch == 0) {
      for (std::size_t next = sample; next < std::min(sample + kBatch, kSamples); ++next) {
        for (std::size_t call = 0; call < kCallsPerSample; ++call) {
          const std::size_t slot = 2 * ((next * kCallsPerSample + call) % kPool) + classOf[next];
          batch[next % kBatch][call] = inputs[slot];
        }
      }
      benchmark::DoNotOptimize(batch.data());
    }
    const std::array<Input, kCallsPerSample>& staged = batch[sample % kBatch];
    std::atomic_thread_fence(std::memory_order_seq_cst);  // every copy written before the clock
    const auto start = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    for (const Input& input : staged) {
      step(input);
    }
    benchmark::ClobberMemory();
    const auto stop = std::chrono::steady_clock::now();
    durations[sample] = std::chrono::duration<double, std::nano>(stop - start).count();
  }
  return croppedWelchT(durations, classOf);
}

/// A hash-text decoder as it is often written: a branch on the class of each digit, and a call
/// for letters only. The branches follow the digits, so its time does too; the check must report
/// it as leaking, or it cannot report anything.
bool decodeWithBranches(const HexText& text, std::array<unsigned char, kHashTextLength / 2>& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    int value = 0;
    if (std::isdigit(c) != 0) {
      value = c - '0';
    } else if (std::isxdigit(c) != 0) {
      value = std::tolower(c) - 'a' + 10;
    } else {
      return false;
    }
    unsigned char& byte = out[i / 2];
    byte = static_cast<unsigned char>(i % 2 == 0 ? value << 4 : byte | value);
  }
  return true;
}

template <typename Input>
std::vector<Input> randomInputs(std::mt19937& random, Input (*make)(std::mt19937&)) {
  std::vector<Input> inputs;
  inputs.reserve(kPool);
  for (std::size_t i = 0; i < kPool; ++i) {
    inputs.push_back(make(random));
  }
  return inputs;
}

tarvik::HashBytes randomHash(std::mt19937& random) {
  tarvik::HashBytes hash;
  hash.size = 20;
  std::generate_n(hash.data.begin(), hash.size,
                  [&random] { return static_cast<unsigned char>(random()); });
  return hash;
}

HexText randomHexText(std::mt19937& random) {
  static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  HexText text{};
  std::generate(text.begin(), text.end(), [&random] { return kDigits[random() % kDigits.size()]; });
  return text;
}

TripleDesKey randomKey(std::mt19937& random) {
  TripleDesKey key{};
  std::generate(key.begin(), key.end(), [&random] { return static_cast<unsigned char>(random()); });
  return key;
}

/// What one step is, and how it is judged.
enum class Role {
  Program,   // the program's own: must stay below the threshold
  Control,   // leaks on purpose: must go above it
  Fallback,  // OpenSSL's DES, known not to be constant time: shown, judges nothing
};

struct Step {
  const char* name;
  Role role;
  std::array<double, kRounds> t{};
  double median() const {
    std::array<double, kRounds> sorted = t;
    std::sort(sorted.begin(), sorted.end());
    return sorted[kRounds / 2];
  }
  bool leaks() const { return std::fabs(median()) > kLeakThreshold; }
  const char* verdict() const {
    switch (role) {
      case Role::Program:
        return leaks() ? "LEAKS" : "constant time";
      case Role::Control:
        return leaks() ? "leaks, as it must" : "NOT SEEN TO LEAK: the check is blind";
      case Role::Fallback:
        return leaks() ? "leaks: not constant time, as expected"
                       : "below the threshold this time; not constant time all the same";
    }
    return "";
  }
};

/// OpenSSL's two-key triple-DES CBC decryption context, its cipher set once, so that each
/// EVP_DecryptInit_ex with a key alone does the key set-up and nothing else.
class FallbackKeySetup {
public:
  FallbackKeySetup() {
    const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr), &EVP_CIPHER_free);
    const std::array<unsigned char, 8> iv{};
    if (!context_ || !cipher ||
        EVP_DecryptInit_ex(context_.get(), cipher.get(), nullptr, nullptr, iv.data()) != 1) {
      throw std::runtime_error("OpenSSL cannot set up DES-EDE-CBC");
    }
  }
  void setKey(const TripleDesKey& key) {
    failed_ =
        failed_ || EVP_DecryptInit_ex(context_.get(), nullptr, nullptr, key.data(), nullptr) != 1;
  }
  bool failed() const { return failed_; }

private:
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context_{EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free};
  bool failed_ = false;
};

}  // namespace

bool runKeyTimingCheck() {
  std::mt19937 random(20261212);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same run every time
  const std::vector<tarvik::HashBytes> randomHashes = randomInputs(random, &randomHash);
  const std::vector<HexText> randomTexts = randomInputs(random, &randomHexText);
  const std::vector<TripleDesKey> randomKeys = randomInputs(random, &randomKey);
  tarvik::HashBytes zeroHash;
  zeroHash.size = 20;
  HexText zeroText{};
  zeroText.fill('0');
  const tarvik::HashBytes expected = randomHash(random);
  tarvik::HashBytes differing = expected;
  differing.data[0] ^= 1U;
  FallbackKeySetup fallback;

  std::array<Step, 5> steps = {{
      {"keys and their parity, zero key vs random keys", Role::Program},
      {"hash text decoding, zero digits vs random digits", Role::Program},
      {"digest comparison, equal vs first byte different", Role::Program},
      {"control: a decoder with a branch on each digit", Role::Control},
      {"fallback: OpenSSL's DES key set-up, zero vs random", Role::Fallback},
  }};
  for (std::size_t round = 0; round < kRounds; ++round) {
    steps[0].t[round] = measureClasses(random, zeroHash, randomHashes, [](const auto& hash) {
      const tarvik::FileKeys keys(hash);
      benchmark::DoNotOptimize(keys.k1());
    });
    steps[1].t[round] = measureClasses(random, zeroText, randomTexts, [](const HexText& text) {
      tarvik::ContentHash hash;
      auto check = tarvik::decodeHashText(std::string_view(text.data(), text.size()), hash);
      benchmark::DoNotOptimize(check);
    });
    steps[2].t[round] = measureClasses(random, expected, {differing}, [&](const auto& digest) {
      bool match = tarvik::digestsMatch(expected, digest);
      benchmark::DoNotOptimize(match);
    });
    steps[3].t[round] = measureClasses(random, zeroText, randomTexts, [](const HexText& text) {
      std::array<unsigned char, kHashTextLength / 2> bytes{};
      bool decoded = decodeWithBranches(text, bytes);
      benchmark::DoNotOptimize(decoded);
      benchmark::DoNotOptimize(bytes);
    });
    steps[4].t[round] =
        measureClasses(random, TripleDesKey{}, randomKeys,
                       [&fallback](const TripleDesKey& key) { fallback.setKey(key); });
  }
  if (fallback.failed()) {
    throw std::runtime_error("OpenSSL refused a DES key");
  }

  std::printf(
      "\nkey handling in constant time (Welch's t of two classes of input in random order: %zu "
      "rounds\nof %zu samples of %zu calls, the slowest tenth left out; a step leaks when the "
      "median of its\nrounds has |t| > %.1f):\n",
      kRounds, kSamples, kCallsPerSample, kLeakThreshold);
  std::printf("  %-52s %-*s %9s\n", "step", static_cast<int>(kRounds * 10 - 1), "t of each round",
              "median");
  bool held = true;
  for (const Step& step : steps) {
    std::printf("  %-52s", step.name);
    for (const double t : step.t) {
      std::printf(" %+9.1f", t);
    }
    std::printf(" %+9.1f  %s\n", step.median(), step.verdict());
    if ((step.role == Role::Program && step.leaks()) ||
        (step.role == Role::Control && !step.leaks())) {
      held = false;
    }
  }
  std::puts(held ? "key-timing check held: the control leaks, and none of the program's steps does"
                 : "key-timing check FAILED: a step of the program leaks, or the control was not "
                   "seen to");
  return held;
}
