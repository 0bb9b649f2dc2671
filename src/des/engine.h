#pragma once
// Two-key triple-DES (K1, K2, K1) decryption in CBC mode, and the choice of the engine that runs
// it. The bitsliced variants hold each of the 64 bits of the DES state in one machine word that
// carries that bit for 64, 128, 256 or 512 blocks at once; every branch and memory index there
// depends on lengths only, never on keys or data. The engine's insides, for its self-test and
// its tests, are in internals.h.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

namespace tarvik::des {

using Block = std::array<unsigned char, 8>;

struct Variant;  // a row of the table of bitsliced variants (variants.h)

/// What decrypts a run's chunks: OpenSSL's EVP cipher, or a bitsliced variant (128 blocks at a
/// time in pairs of 64-bit integers or in 128-bit vectors, 256 in AVX2 registers, 1,024 in pairs
/// of AVX-512 registers) that this build holds and this processor can run: no engine exists for
/// one it cannot.
class Engine {
public:
  /// OpenSSL's EVP cipher, which runs everywhere.
  static constexpr Engine openssl() { return Engine(nullptr); }
  /// The engine of the bitsliced `variant` when this processor and operating system can run it;
  /// nothing when they cannot.
  [[nodiscard]] static std::optional<Engine> of(const Variant& variant);

  /// "openssl", or the variant's name as the build option TARVIK_DES_ENGINES spells it.
  [[nodiscard]] const char* name() const;
  /// The bitsliced variant; null for OpenSSL.
  const Variant* variant() const { return variant_; }

  [[nodiscard]] bool operator==(Engine other) const { return variant_ == other.variant_; }
  [[nodiscard]] bool operator!=(Engine other) const { return variant_ != other.variant_; }

private:
  constexpr explicit Engine(const Variant* variant) : variant_(variant) {}
  const Variant* variant_;
};

/// The engine for a run, chosen once: the widest bitsliced variant that runs here and decrypts a
/// known answer as OpenSSL does, together with every narrower variant it hands the rest of a call
/// to; OpenSSL when none does, and always where the build holds no variant. A faulty engine can
/// thus never cost a false "Hash mismatch".
[[nodiscard]] Engine chooseEngine();

/// One two-key triple-DES CBC decryption chain under K1 and K2 (parity bits ignored, weak keys
/// accepted), starting at `chain`, on a bitsliced variant. Its round keys (18 KiB) and its
/// working buffers (up to 24 KiB) live on the heap, allocated once; they and the chain are wiped
/// when the object goes.
class CbcDecryptor {
public:
  /// The chain on the bitsliced variant of `engine`; nothing for OpenSSL, which keeps chains of
  /// its own.
  [[nodiscard]] static std::unique_ptr<CbcDecryptor> create(Engine engine, const Block& k1,
                                                            const Block& k2, const Block& chain);
  ~CbcDecryptor();
  CbcDecryptor(const CbcDecryptor&) = delete;
  CbcDecryptor& operator=(const CbcDecryptor&) = delete;

  /// Decrypts `blockCount` 8-byte blocks from `in` to `out`, which are the same area or do not
  /// overlap, with no alignment asked of either, and carries the chain on: one call over n
  /// blocks gives the same bytes as any split of them into several calls. Each call costs at
  /// least one batch of 128 blocks: calls of many blocks at a time pay. The last blocks of a call,
  /// fewer than the variant's batch, go to the narrowest runnable variant whose batch holds them.
  void decrypt(const unsigned char* in, unsigned char* out, std::size_t blockCount);

private:
  struct RoundKeys;  // the masks of every round, written once for the chain
  struct Workspace;  // one batch of working memory, allocated once for the chain

  CbcDecryptor(Engine engine, const Block& k1, const Block& k2, const Block& chain);

  Engine engine_;  // a bitsliced variant
  std::unique_ptr<RoundKeys> roundKeys_;
  std::unique_ptr<Workspace> workspace_;
  Block chain_;
};

}  // namespace tarvik::des
