#include "key_timing.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "protected/digest.h"
#include "protected/file_keys.h"
#include "protected/hash_text.h"

namespace {

constexpr std::size_t kSamples = 400'000;
constexpr int kCallsPerSample = 16;  // several calls a sample, so the clock's grain stays small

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

/// Runs `step(keyClass)` for both classes in random order and returns Welch's t of the times.
template <typename Step>
double measureClasses(std::mt19937& random, Step step) {
  Moments classes[2];
  std::bernoulli_distribution pick;
  for (std::size_t sample = 0; sample < kSamples; ++sample) {
    const int keyClass = pick(random) ? 1 : 0;
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < kCallsPerSample; ++call) {
      step(keyClass);
    }
    const auto stop = std::chrono::steady_clock::now();
    classes[keyClass].add(std::chrono::duration<double, std::nano>(stop - start).count());
  }
  return welchT(classes[0], classes[1]);
}

tarvik::HashBytes randomHash(std::mt19937& random) {
  tarvik::HashBytes hash;
  for (std::size_t i = 0; i < 20; ++i) {
    hash.data[i] = static_cast<unsigned char>(random());
  }
  hash.size = 20;
  return hash;
}

std::string randomHexText(std::mt19937& random) {
  static constexpr char kDigits[] = "0123456789abcdefABCDEF";
  std::string text(40, '0');
  for (char& digit : text) {
    digit = kDigits[random() % (sizeof kDigits - 1)];
  }
  return text;
}

}  // namespace

void printKeyTimingCheck() {
  std::mt19937 random(20261212);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same run every time
  constexpr std::size_t kPool = 1024;
  std::vector<tarvik::HashBytes> randomHashes;
  std::vector<std::string> randomTexts;
  for (std::size_t i = 0; i < kPool; ++i) {
    randomHashes.push_back(randomHash(random));
    randomTexts.push_back(randomHexText(random));
  }
  tarvik::HashBytes zeroHash;
  zeroHash.size = 20;
  const std::string zeroText(40, '0');
  std::size_t next = 0;
  volatile unsigned sink = 0;

  const double parity = measureClasses(random, [&](int keyClass) {
    const tarvik::FileKeys keys(keyClass == 0 ? zeroHash : randomHashes[next++ % kPool]);
    sink = sink + keys.k1()[0];
  });
  const double decoding = measureClasses(random, [&](int keyClass) {
    tarvik::ContentHash hash;
    const std::string& text = keyClass == 0 ? zeroText : randomTexts[next++ % kPool];
    sink = sink + static_cast<unsigned>(tarvik::decodeHashText(text, hash));
  });
  tarvik::HashBytes differing = zeroHash;
  differing.data[0] = 1;
  const double comparison = measureClasses(random, [&](int keyClass) {
    sink = sink + static_cast<unsigned>(
                      tarvik::digestsMatch(zeroHash, keyClass == 0 ? zeroHash : differing));
  });
  std::printf(
      "\nkey handling in constant time (Welch's t over %zu samples in random order; |t| < 4.5 is "
      "noise):\n"
      "  keys and their parity, zero key vs random keys   t = %+.2f\n"
      "  hash text decoding, zero digits vs random digits  t = %+.2f\n"
      "  digest comparison, equal vs first byte different  t = %+.2f\n",
      kSamples, parity, decoding, comparison);
}
