#pragma once
// Two-key triple-DES (K1, K2, K1) decryption in CBC mode, and the choice of the engine that runs
// it. The bitsliced variants hold each of the 64 bits of the DES state in one machine word that
// carries that bit for 64, 128, 256 or 512 blocks at once; every branch and memory index there
// depends on lengths only, never on keys or data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "des/circuit_kind.h"

namespace tarvik::des {

using Block = std::array<unsigned char, 8>;

/// What decrypts a run's chunks: OpenSSL's EVP cipher, or a bitsliced variant (64 blocks at a
/// time in 64-bit integers, 128 in 128-bit vectors, 256 in AVX2 registers, 512 in AVX-512
/// registers).
enum class Engine { Openssl, Portable, Vector128, Avx2, Avx512 };

/// Every engine, OpenSSL first, then the bitsliced variants from the narrowest to the widest.
constexpr std::array<Engine, 5> kEngines = {Engine::Openssl, Engine::Portable, Engine::Vector128,
                                            Engine::Avx2, Engine::Avx512};

/// The name of `engine` as the build option TARVIK_DES_ENGINES spells it: "openssl", "portable",
/// "vector128", "avx2" or "avx512".
const char* engineName(Engine engine);

/// True for OpenSSL, and for a bitsliced variant that this build holds and this processor and
/// operating system can run.
bool canRun(Engine engine);

/// The blocks one batch of the bitsliced `engine` holds; 0 for OpenSSL and for a variant this
/// build lacks.
std::size_t batchBlocksOf(Engine engine);

/// The kind of S-box circuit the bitsliced `engine` runs; nothing for OpenSSL and for a variant
/// this build lacks.
std::optional<CircuitKind> circuitKindOf(Engine engine);

/// The gates, each one instruction on a whole lane, of one round with circuits of `kind`.
int gatesPerRound(CircuitKind kind);

/// The variant that decrypts the last `rest` blocks of a call to the bitsliced `engine`, fewer
/// than its batch: the narrowest runnable one, no wider than `engine`, whose one batch holds
/// them; `engine` itself (its batch padded) when none does.
Engine findRestEngine(Engine engine, std::size_t rest);

using Sha256Digest = std::array<unsigned char, 32>;

/// The calls, in blocks, in which the self-test decrypts the known-answer chain (1,100 blocks in
/// all). Their rests reach every variant that can take a rest from a call: under AVX-512, 600
/// leaves 88 for the 128-block batch, 40 fits the 64-block batch and 200 the 256-block batch,
/// and 260 leaves a padded rest of its own; under AVX2, 260 leaves 4 and 200 is its own rest.
constexpr std::array<std::size_t, 4> kKnownAnswerCalls = {600, 40, 200, 260};

/// SHA-256 of the 1,100 plaintext blocks of the known-answer chain, made once with
///   python3 -c 'import sys
///   x = 0x2545F491
///   for i in range(8800):
///       x = (x * 1103515245 + 12345) % 2**32
///       sys.stdout.buffer.write(bytes([x >> 24]))' |
///   openssl enc -d -des-ede-cbc -nopad -K 133457799bbcdff10e329232ea6d0d73 -iv a1b2c3d4e5f60718 |
///   sha256sum
constexpr Sha256Digest kKnownAnswerDigest = {
    0x1e, 0xd3, 0x29, 0x63, 0x5c, 0x83, 0xcc, 0x8f, 0xf4, 0x02, 0x42, 0x2b, 0xed, 0x1e, 0x41, 0xae,
    0xe6, 0xc6, 0x10, 0xf4, 0x50, 0xf2, 0xe9, 0xf1, 0xc1, 0x63, 0x73, 0xd7, 0xb2, 0xca, 0xda, 0xeb};

/// Decrypts the known-answer chain (the ciphertext that command generates, under its keys and
/// IV) with the bitsliced `engine`, in calls whose sizes reach every narrower variant that takes
/// the rest of a call: true when the SHA-256 of the result is `expected`. False for OpenSSL, for a
/// variant that cannot run here, or when the digest cannot be computed.
bool decryptsKnownAnswer(Engine engine, const Sha256Digest& expected);

/// The widest bitsliced variant for which `passes` is true, the next narrower one when it is
/// false, and so on; OpenSSL when it is true for none.
Engine chooseWidestPassing(const std::function<bool(Engine)>& passes);

/// The engine for a run, chosen once: the widest runnable bitsliced variant that decrypts the
/// known answer to `expected` (the program passes `kKnownAnswerDigest`), together with every
/// narrower variant it hands the rest of a call to; OpenSSL when none does, and always where the
/// build holds no variant. A faulty engine can thus never cost a false "Hash mismatch".
Engine chooseEngine(const Sha256Digest& expected);

/// Words of round-key masks: 48 rounds (D under K1, E under K2, D under K1) of 48 bits.
constexpr std::size_t kRoundKeyWords = std::size_t{48} * 48;

/// Writes the round-key masks the bitsliced variants read (see DecryptBlocksFunction) for K1
/// and K2 to `masks` (kRoundKeyWords).
void writeRoundKeys(const Block& k1, const Block& k2, std::uint64_t* masks);

/// One two-key triple-DES CBC decryption chain under K1 and K2 (parity bits ignored, weak keys
/// accepted), starting at `chain`, on a bitsliced `engine`. With an engine that cannot run here
/// (OpenSSL included), `decrypt` writes zeros and runs nothing. Its round keys (18 KiB) and its
/// working buffers (up to 12 KiB) live on the heap, allocated once; they and the chain are wiped
/// when the object goes.
class CbcDecryptor {
public:
  CbcDecryptor(Engine engine, const Block& k1, const Block& k2, const Block& chain);
  ~CbcDecryptor();
  CbcDecryptor(const CbcDecryptor&) = delete;
  CbcDecryptor& operator=(const CbcDecryptor&) = delete;

  /// Decrypts `blockCount` 8-byte blocks from `in` to `out`, which are the same area or do not
  /// overlap, with no alignment asked of either, and carries the chain on: one call over n
  /// blocks gives the same bytes as any split of them into several calls. Each call costs at
  /// least one batch of 64 blocks: calls of many blocks at a time pay. The last blocks of a call,
  /// fewer than the engine's batch, go to the narrowest runnable variant whose batch holds them.
  void decrypt(const unsigned char* in, unsigned char* out, std::size_t blockCount);

private:
  using RoundKeys = std::array<std::uint64_t, kRoundKeyWords>;
  struct Workspace;  // one batch of working memory, allocated once for the chain

  Engine engine_;
  bool runnable_;
  std::unique_ptr<RoundKeys> roundKeys_;
  std::unique_ptr<Workspace> workspace_;
  Block chain_;
};

}  // namespace tarvik::des
