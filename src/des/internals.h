#pragma once
// The engine's insides, for its self-test, its tests and the benchmark: the engines this build
// runs, the known answer the choice decrypts, the choice's rule, the hand-over of a call's rest,
// the round-key layout and the gates of a round. The program itself uses engine.h alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "des/circuit_kind.h"
#include "des/engine.h"

namespace tarvik::des {

/// The engine named `name` ("openssl", or a variant's name as TARVIK_DES_ENGINES spells it) when
/// this build holds it and this processor can run it; nothing otherwise.
std::optional<Engine> findEngine(std::string_view name);

/// Every engine this build holds and this processor can run: OpenSSL first, then the bitsliced
/// variants from the narrowest to the widest.
std::vector<Engine> runnableEngines();

/// The gates, each one instruction on a whole lane, of one round with circuits of `kind`.
int gatesPerRound(CircuitKind kind);

/// The engine that decrypts the last `rest` blocks of a call to the bitsliced `engine`, fewer
/// than its batch: the narrowest runnable variant, no wider than `engine`, whose one batch holds
/// them; `engine` itself (its batch padded) when none does.
Engine findRestEngine(Engine engine, std::size_t rest);

using Sha256Digest = std::array<unsigned char, 32>;

/// The calls, in blocks, in which the self-test decrypts the known-answer chain (1,640 blocks in
/// all). Each runs whole batches of the variant under test where it can, and their rests reach
/// every variant that can take a rest from a call: under AVX-512 (1,024 blocks a batch), 1,100
/// leaves 76 and 40 fits the portable batch of 128, 200 the 256-block batch of AVX2, and 300 is
/// a padded rest of its own; under AVX2, 1,100 and 300 leave 76 and 44, and 200 is its own rest
/// (with GFNI, the plain AVX2 variant's).
constexpr std::array<std::size_t, 4> kKnownAnswerCalls = {1100, 40, 200, 300};

/// SHA-256 of the 1,640 plaintext blocks of the known-answer chain, made once with
///   python3 -c 'import sys
///   x = 0x2545F491
///   for i in range(13120):
///       x = (x * 1103515245 + 12345) % 2**32
///       sys.stdout.buffer.write(bytes([x >> 24]))' |
///   openssl enc -d -des-ede-cbc -nopad -K 133457799bbcdff10e329232ea6d0d73 -iv a1b2c3d4e5f60718 |
///   sha256sum
constexpr Sha256Digest kKnownAnswerDigest = {
    0xed, 0x51, 0x71, 0x98, 0x0b, 0xd9, 0x53, 0x0d, 0x06, 0x98, 0x55, 0xa0, 0xb5, 0xca, 0x0c, 0x8b,
    0x19, 0x55, 0x7a, 0x2a, 0x3c, 0x06, 0xa8, 0x8d, 0x46, 0x08, 0xc6, 0xc8, 0xdb, 0xd7, 0x5c, 0x7d};

/// Decrypts the known-answer chain (the ciphertext that command generates, under its keys and
/// IV) on the bitsliced `engine`, in calls whose sizes reach every narrower variant that takes
/// the rest of a call: true when the SHA-256 of the result is `expected`. False for OpenSSL, or
/// when the digest cannot be computed.
bool decryptsKnownAnswer(Engine engine, const Sha256Digest& expected);

/// The engine of the widest runnable bitsliced variant for which `passes` is true, the next
/// narrower one when it is false, and so on; OpenSSL when it is true for none.
Engine chooseWidestPassing(const std::function<bool(Engine)>& passes);

/// `chooseEngine()` with `expected` as the digest of the known answer (the program's is
/// `kKnownAnswerDigest`).
Engine chooseEngine(const Sha256Digest& expected);

/// Words of round-key masks: 48 rounds (D under K1, E under K2, D under K1) of 48 bits.
constexpr std::size_t kRoundKeyWords = std::size_t{48} * 48;

/// Writes the round-key masks the bitsliced variants read (see DecryptBlocks) for K1 and K2 to
/// `masks` (kRoundKeyWords).
void writeRoundKeys(const Block& k1, const Block& k2, std::uint64_t* masks);

}  // namespace tarvik::des
