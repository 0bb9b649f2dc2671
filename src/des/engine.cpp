/*
 * Maps variants to engines, granting one only when the processor can run it. Looks engines up by
 * name and lists them in table order. Chooses the engine for a run by trying variants from the
 * widest down, keeping the first that decrypts a fixed known-answer chain to the expected SHA-256
 * digest. The self-test builds its ciphertext from a linear congruential sequence and decrypts it
 * in place, in call sizes that send rests to narrower variants. OpenSSL is returned when no
 * variant passes.
 */
#include "des/engine.h"

#include <iterator>
#include <numeric>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "des/internals.h"
#include "des/sbox_circuits.h"
#include "des/variants.h"

namespace tarvik::des {
namespace {

constexpr std::size_t kBlockSize = 8;

/// The known-answer chain's ciphertext: the high bytes of a 32-bit linear congruential sequence.
std::vector<unsigned char> makeKnownAnswerCiphertext(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  // The seed, multiplier and increment must match the generator in the command documented in
  // internals.h, or no engine's digest can match.
  std::uint32_t state = 0x2545F491U;
  for (unsigned char& byte : bytes) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<unsigned char>(state >> 24U);
  }
  return bytes;
}

}  // namespace

std::optional<Engine> Engine::of(const Variant& variant) {
  return variant.processorRuns() ? std::optional(Engine(&variant)) : std::nullopt;
}

// A null variant stands for OpenSSL.
const char* Engine::name() const { return variant_ == nullptr ? "openssl" : variant_->name; }

std::optional<Engine> findEngine(std::string_view name) {
  if (name == Engine::openssl().name()) {
    return Engine::openssl();
  }
  for (const Variant& variant : kVariants) {
    if (name == variant.name) {
      return Engine::of(variant);
    }
  }
  return std::nullopt;
}

std::vector<Engine> runnableEngines() {
  std::vector<Engine> engines = {Engine::openssl()};
  for (const Variant& variant : kVariants) {
    if (const std::optional<Engine> engine = Engine::of(variant)) {
      engines.push_back(*engine);
    }
  }
  return engines;
}

int gatesPerRound(CircuitKind kind) {
  const auto& sboxGates = kind == CircuitKind::Lut3        ? kLut3SboxGates
                          : kind == CircuitKind::BitSelect ? kBitSelectSboxGates
                                                           : kTwoInputSboxGates;
  // The round key's 48 bits and the S-boxes' 32 outputs are each one XOR into the state.
  constexpr int kKeyAndMixingXors = 48 + 32;
  // Adds each S-box's gate count to the 80 XORs for key and mixing.
  return std::accumulate(sboxGates.begin(), sboxGates.end(), kKeyAndMixingXors);
}

bool decryptsKnownAnswer(Engine engine, const Sha256Digest& expected) {
  constexpr Block kK1 = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1};
  constexpr Block kK2 = {0x0e, 0x32, 0x92, 0x32, 0xea, 0x6d, 0x0d, 0x73};
  constexpr Block kIv = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18};
  const auto decryptor = CbcDecryptor::create(engine, kK1, kK2, kIv);
  // create refuses OpenSSL, so the OpenSSL engine never passes this test.
  if (!decryptor) {
    return false;
  }
  std::size_t blocks = 0;
  // 1,100 + 40 + 200 + 300 = 1,640 blocks, or 13,120 bytes of ciphertext.
  for (const std::size_t call : kKnownAnswerCalls) {
    blocks += call;
  }
  std::vector<unsigned char> data = makeKnownAnswerCiphertext(blocks * kBlockSize);
  unsigned char* next = data.data();
  for (const std::size_t call : kKnownAnswerCalls) {
    // Decrypts in place, which decrypt permits. Each call carries the chain on to the next.
    decryptor->decrypt(next, next, call);
    next += call * kBlockSize;
  }
  Sha256Digest digest{};
  std::size_t digestSize = 0;
  // One-shot SHA-256 through EVP; it counts as done only when the call returns 1.
  const bool digested = EVP_Q_digest(nullptr, "SHA256", nullptr, data.data(), data.size(),
                                     digest.data(), &digestSize) == 1;
  // The size check guards the comparison below, and CRYPTO_memcmp compares the digests in time
  // that does not depend on where they differ.
  return digested && digestSize == digest.size() &&
         CRYPTO_memcmp(digest.data(), expected.data(), digest.size()) == 0;
}

Engine chooseWidestPassing(const std::function<bool(Engine)>& passes) {
  // Walks the table backwards, so the widest variant is tried first.
  for (auto variant = std::rbegin(kVariants); variant != std::rend(kVariants); ++variant) {
    const std::optional<Engine> engine = Engine::of(*variant);
    if (engine && passes(*engine)) {
      return *engine;
    }
  }
  // Reached only when no runnable variant passes.
  return Engine::openssl();
}

Engine chooseEngine(const Sha256Digest& expected) {
  return chooseWidestPassing(
      [&expected](Engine engine) { return decryptsKnownAnswer(engine, expected); });
}

Engine chooseEngine() { return chooseEngine(kKnownAnswerDigest); }

}  // namespace tarvik::des
