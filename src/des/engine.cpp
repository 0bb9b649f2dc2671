#include "des/engine.h"

#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "des/des_tables.h"
#include "des/variants.h"
#include "platform/platform.h"
#include "protected/des/sbox_circuits.h"

namespace tarvik::des {
namespace {

constexpr std::size_t kBlockSize = 8;

struct Implementation {
  DecryptBlocksFunction decryptBlocks;
  std::size_t batchBlocks;
  CircuitKind circuits;
};

/// This build's implementation of the bitsliced `engine`, or null.
const Implementation* findImplementation(Engine engine) {
  switch (engine) {
#ifdef TARVIK_DES_PORTABLE
    case Engine::Portable: {
      static constexpr Implementation kPortable{&portable::decryptBlocks, portable::kBatchBlocks,
                                                portable::kCircuits};
      return &kPortable;
    }
#endif
#ifdef TARVIK_DES_VECTOR128
    case Engine::Vector128: {
      static constexpr Implementation kVector128{&vector128::decryptBlocks, vector128::kBatchBlocks,
                                                 vector128::kCircuits};
      return &kVector128;
    }
#endif
#ifdef TARVIK_DES_AVX2
    case Engine::Avx2: {
      static constexpr Implementation kAvx2{&avx2::decryptBlocks, avx2::kBatchBlocks,
                                            avx2::kCircuits};
      return &kAvx2;
    }
#endif
#ifdef TARVIK_DES_AVX512
    case Engine::Avx512: {
      static constexpr Implementation kAvx512{&avx512::decryptBlocks, avx512::kBatchBlocks,
                                              avx512::kCircuits};
      return &kAvx512;
    }
#endif
    default:
      return nullptr;
  }
}

/// Whether the processor, and the operating system for the registers it must save, support the
/// instructions the bitsliced `engine` is compiled for.
bool processorSupports(Engine engine) {
  if (engine == Engine::Portable) {
    return true;
  }
  if (engine == Engine::Vector128) {
    return platform::hasVectorUnit128();
  }
#if defined(__GNUC__) && defined(__x86_64__)
  __builtin_cpu_init();
  // An int with GCC, a bool with Clang.
  return static_cast<bool>(engine == Engine::Avx2 ? __builtin_cpu_supports("avx2")
                                                  : __builtin_cpu_supports("avx512f"));
#else
  return false;
#endif
}

/// This build's implementation of `engine` when the processor can run it, or null.
const Implementation* findRunnableImplementation(Engine engine) {
  const Implementation* implementation = findImplementation(engine);
  return implementation != nullptr && processorSupports(engine) ? implementation : nullptr;
}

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
    const std::size_t subkey = decrypting ? tables::kRounds - 1 - round : round;
    for (std::size_t bit = 0; bit < tables::kSubkeyBits; ++bit) {
      const unsigned keyBit = tables::kSubkeyKeyBits.keyBit[subkey][bit];
      masks[round * tables::kSubkeyBits + bit] = 0U - (keyWord >> (64U - keyBit) & 1U);
    }
  }
}

/// The known-answer chain's ciphertext: the high bytes of a 32-bit linear congruential sequence.
std::vector<unsigned char> makeKnownAnswerCiphertext(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  std::uint32_t state = 0x2545F491U;
  for (unsigned char& byte : bytes) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<unsigned char>(state >> 24U);
  }
  return bytes;
}

}  // namespace

const char* engineName(Engine engine) {
  switch (engine) {
    case Engine::Openssl:
      return "openssl";
    case Engine::Portable:
      return "portable";
    case Engine::Vector128:
      return "vector128";
    case Engine::Avx2:
      return "avx2";
    case Engine::Avx512:
      return "avx512";
  }
  return "unknown";
}

bool canRun(Engine engine) {
  return engine == Engine::Openssl || findRunnableImplementation(engine) != nullptr;
}

std::size_t batchBlocksOf(Engine engine) {
  const Implementation* implementation = findImplementation(engine);
  return implementation == nullptr ? 0 : implementation->batchBlocks;
}

std::optional<CircuitKind> circuitKindOf(Engine engine) {
  const Implementation* implementation = findImplementation(engine);
  return implementation == nullptr ? std::nullopt : std::optional(implementation->circuits);
}

int gatesPerRound(CircuitKind kind) {
  const auto& sboxGates = kind == CircuitKind::Lut3        ? kLut3SboxGates
                          : kind == CircuitKind::BitSelect ? kBitSelectSboxGates
                                                           : kTwoInputSboxGates;
  // The round key's 48 bits and the S-boxes' 32 outputs are each one XOR into the state.
  constexpr int kKeyAndMixingXors = 48 + 32;
  return std::accumulate(sboxGates.begin(), sboxGates.end(), kKeyAndMixingXors);
}

// A batch of a narrower variant costs less than one of a wider (measured: 5.1 us for 64 blocks
// portable, 6.9 us for 256 with AVX2), and padding wastes the rest.
Engine findRestEngine(Engine engine, std::size_t rest) {
  for (const Engine narrower : kEngines) {
    if (narrower == engine) {
      break;
    }
    const Implementation* candidate = findRunnableImplementation(narrower);
    if (candidate != nullptr && rest <= candidate->batchBlocks) {
      return narrower;
    }
  }
  return engine;
}

bool decryptsKnownAnswer(Engine engine, const Sha256Digest& expected) {
  constexpr Block kK1 = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1};
  constexpr Block kK2 = {0x0e, 0x32, 0x92, 0x32, 0xea, 0x6d, 0x0d, 0x73};
  constexpr Block kIv = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18};
  if (engine == Engine::Openssl || !canRun(engine)) {
    return false;
  }
  std::size_t blocks = 0;
  for (const std::size_t call : kKnownAnswerCalls) {
    blocks += call;
  }
  std::vector<unsigned char> data = makeKnownAnswerCiphertext(blocks * kBlockSize);
  CbcDecryptor decryptor(engine, kK1, kK2, kIv);
  unsigned char* next = data.data();
  for (const std::size_t call : kKnownAnswerCalls) {
    decryptor.decrypt(next, next, call);
    next += call * kBlockSize;
  }
  Sha256Digest digest{};
  std::size_t digestSize = 0;
  const bool digested = EVP_Q_digest(nullptr, "SHA256", nullptr, data.data(), data.size(),
                                     digest.data(), &digestSize) == 1;
  return digested && digestSize == digest.size() &&
         CRYPTO_memcmp(digest.data(), expected.data(), digest.size()) == 0;
}

Engine chooseWidestPassing(const std::function<bool(Engine)>& passes) {
  for (auto engine = kEngines.rbegin(); *engine != Engine::Openssl; ++engine) {
    if (passes(*engine)) {
      return *engine;
    }
  }
  return Engine::Openssl;
}

Engine chooseEngine(const Sha256Digest& expected) {
  return chooseWidestPassing(
      [&expected](Engine engine) { return decryptsKnownAnswer(engine, expected); });
}

void writeRoundKeys(const Block& k1, const Block& k2, std::uint64_t* masks) {
  constexpr std::size_t kDesWords = tables::kRounds * tables::kSubkeyBits;
  static_assert(3 * kDesWords == kRoundKeyWords);
  writeDesRoundKeys(k1, true, masks);
  writeDesRoundKeys(k2, false, masks + kDesWords);
  writeDesRoundKeys(k1, true, masks + 2 * kDesWords);
}

struct CbcDecryptor::Workspace {
  alignas(kWorkspaceAlignment) unsigned char bytes[kWorkspaceBytes];
};

CbcDecryptor::CbcDecryptor(Engine engine, const Block& k1, const Block& k2, const Block& chain)
    : engine_(engine),
      runnable_(engine != Engine::Openssl && canRun(engine)),
      roundKeys_(std::make_unique<RoundKeys>()),
      workspace_(std::make_unique<Workspace>()),
      chain_(chain) {
  writeRoundKeys(k1, k2, roundKeys_->data());
}

CbcDecryptor::~CbcDecryptor() {
  OPENSSL_cleanse(roundKeys_->data(), sizeof(RoundKeys));
  OPENSSL_cleanse(workspace_->bytes, sizeof workspace_->bytes);
  OPENSSL_cleanse(chain_.data(), chain_.size());
}

void CbcDecryptor::decrypt(const unsigned char* in, unsigned char* out, std::size_t blockCount) {
  if (blockCount == 0) {
    return;
  }
  const Implementation* implementation = runnable_ ? findImplementation(engine_) : nullptr;
  if (implementation == nullptr) {
    std::memset(out, 0, blockCount * kBlockSize);
    return;
  }
  const std::size_t whole = blockCount - blockCount % implementation->batchBlocks;
  implementation->decryptBlocks(roundKeys_->data(), chain_.data(), workspace_->bytes, in, out,
                                whole);
  const std::size_t rest = blockCount - whole;
  if (rest > 0) {
    findImplementation(findRestEngine(engine_, rest))
        ->decryptBlocks(roundKeys_->data(), chain_.data(), workspace_->bytes,
                        in + whole * kBlockSize, out + whole * kBlockSize, rest);
  }
}

}  // namespace tarvik::des
