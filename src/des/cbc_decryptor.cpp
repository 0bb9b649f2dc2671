/*
 * Runs one two-key triple-DES CBC decryption chain on a bitsliced variant. The constructor expands
 * K1 and K2 into per-bit round-key masks once. Each decrypt call hands its whole batches to the
 * engine's variant and any shorter tail to the variant findRestEngine picks. The masks, one
 * workspace and the running chain block belong to the object, are shared by every call, and are
 * wiped when it is destroyed.
 */
#include "des/engine.h"

#include <array>
#include <cstdint>
#include <optional>

#include <openssl/crypto.h>

#include "des/des_tables.h"
#include "des/internals.h"
#include "des/variants.h"

namespace tarvik::des {
namespace {

constexpr std::size_t kBlockSize = 8;

// Builds the word big-endian, so key bit 1 (the top bit of the first byte) lands in bit 63; that
// is why key bit k is read below with a shift of 64 - k.
std::uint64_t wordOf(const Block& block) {
  std::uint64_t word = 0;
  for (const unsigned char byte : block) {
    word = word << 8U | byte;
  }
  return word;
}

/// Writes the 16 rounds of one DES operation under `key`: bit k of round r becomes a mask of 0
/// or all ones, with no branch on the key.
void writeDesRoundKeys(const Block& key, bool decrypting, std::uint64_t* masks) {
  const std::uint64_t keyWord = wordOf(key);
  for (std::size_t round = 0; round < tables::kRounds; ++round) {
    // Decryption takes the subkeys in reverse order, so round 0 uses subkey 15.
    const std::size_t subkey = decrypting ? tables::kRounds - 1 - round : round;
    for (std::size_t bit = 0; bit < tables::kSubkeyBits; ++bit) {
      const unsigned keyBit = tables::kSubkeyKeyBits.keyBit[subkey][bit];
      // Subtracting the bit from 0U gives all ones for 1 and zero for 0, so the key bit becomes a
      // mask without any branch.
      masks[round * tables::kSubkeyBits + bit] = 0U - (keyWord >> (64U - keyBit) & 1U);
    }
  }
}

}  // namespace

void writeRoundKeys(const Block& k1, const Block& k2, std::uint64_t* masks) {
  constexpr std::size_t kDesWords = tables::kRounds * tables::kSubkeyBits;
  static_assert(3 * kDesWords == kRoundKeyWords);
  // Three consecutive blocks of 16 × 48 = 768 masks each, in the order D under K1, E under K2, D
  // under K1: 2,304 words in all.
  writeDesRoundKeys(k1, true, masks);
  writeDesRoundKeys(k2, false, masks + kDesWords);
  writeDesRoundKeys(k1, true, masks + 2 * kDesWords);
}

// Padding wastes most of a wide batch, and a narrow one costs about as much as a wide one
// (doc/des-engine.md has the costs measured); a call pays it once at most.
Engine findRestEngine(Engine engine, std::size_t rest) {
  // OpenSSL has no batch to pad, so it keeps the rest itself.
  if (engine == Engine::openssl()) {
    return engine;
  }
  // The scan stops at the engine's own row, so only variants listed before it can take the rest.
  // The first runnable one whose batch holds the rest wins: with a 1,024-block engine and 76 left,
  // a runnable 128-block variant is chosen.
  for (const Variant& narrower : kVariants) {
    if (&narrower == engine.variant()) {
      break;
    }
    const std::optional<Engine> candidate = Engine::of(narrower);
    if (candidate && rest <= narrower.batchBlocks) {
      return *candidate;
    }
  }
  // No earlier variant fits or runs, so the engine pads its own batch.
  return engine;
}

struct CbcDecryptor::RoundKeys {
  std::array<std::uint64_t, kRoundKeyWords> masks;
};

struct CbcDecryptor::Workspace {
  alignas(kWorkspaceAlignment) unsigned char bytes[kWorkspaceBytes];
};

std::unique_ptr<CbcDecryptor> CbcDecryptor::create(Engine engine, const Block& k1, const Block& k2,
                                                   const Block& chain) {
  if (engine == Engine::openssl()) {
    return nullptr;
  }
  return std::unique_ptr<CbcDecryptor>(new CbcDecryptor(engine, k1, k2, chain));
}

CbcDecryptor::CbcDecryptor(Engine engine, const Block& k1, const Block& k2, const Block& chain)
    : engine_(engine),
      roundKeys_(std::make_unique<RoundKeys>()),
      workspace_(std::make_unique<Workspace>()),
      chain_(chain) {
  writeRoundKeys(k1, k2, roundKeys_->masks.data());
}

CbcDecryptor::~CbcDecryptor() {
  // OPENSSL_cleanse wipes the key masks, the working bytes and the chain with stores the compiler
  // may not drop.
  OPENSSL_cleanse(roundKeys_->masks.data(), sizeof roundKeys_->masks);
  OPENSSL_cleanse(workspace_->bytes, sizeof workspace_->bytes);
  OPENSSL_cleanse(chain_.data(), chain_.size());
}

void CbcDecryptor::decrypt(const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  if (blockCount == 0) {
    return;
  }
  const Variant& variant = *engine_.variant();
  // Rounds down to a multiple of the batch: with a 128-block batch and 300 blocks, whole is 256
  // and rest is 44.
  const std::size_t whole = blockCount - blockCount % variant.batchBlocks;
  // Both calls share chain_ and the workspace, so the rest continues the chain from where the
  // whole batches left it.
  variant.decryptBlocks(roundKeys_->masks.data(), chain_.data(), workspace_->bytes, in, out, whole);
  const std::size_t rest = blockCount - whole;
  if (rest > 0) {
    findRestEngine(engine_, rest)
        .variant()
        ->decryptBlocks(roundKeys_->masks.data(), chain_.data(), workspace_->bytes,
                        in + whole * kBlockSize, out + whole * kBlockSize, rest);
  }
}

}  // namespace tarvik::des
