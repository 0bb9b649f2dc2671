#pragma once
// Bitsliced two-key triple-DES (K1, K2, K1) decryption in CBC mode: each of the 64 bits of the
// DES state is one machine word that holds that bit for 64, 256 or 512 blocks at once. Every
// branch and memory index depends on lengths only, never on keys or data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvik::des {

using Block = std::array<unsigned char, 8>;

/// The implementations a build may hold, narrowest first: 64 blocks at a time in 64-bit
/// integers, 256 in AVX2 registers, 512 in AVX-512 registers.
enum class Variant { Portable, Avx2, Avx512 };

/// A short name for messages: "portable", "AVX2" or "AVX-512".
const char* variantName(Variant variant);

/// True when this build holds `variant`.
bool isCompiledIn(Variant variant);

/// True when this build holds `variant` and this processor and operating system can run it.
bool cpuCanRun(Variant variant);

/// The widest variant this processor can run; nothing when the build holds none.
std::optional<Variant> widestVariant();

/// Decrypts a fixed chain of 1,100 blocks with `variant` and compares a digest of the result with
/// the one the openssl command-line tool gave: true only when it is exact. False when the
/// variant cannot run here or the digest cannot be computed.
bool passesKnownAnswer(Variant variant);

/// One two-key triple-DES CBC decryption chain under K1 and K2 (parity bits ignored, weak keys
/// accepted), starting at `chain`. `variant` must be one that `cpuCanRun`; with any other,
/// `decrypt` writes zeros and runs nothing. Holds 18 KiB of round keys in itself; round keys,
/// chain and working buffers are wiped when they are done with.
class CbcDecryptor {
public:
  CbcDecryptor(Variant variant, const Block& k1, const Block& k2, const Block& chain);
  ~CbcDecryptor();
  CbcDecryptor(const CbcDecryptor&) = delete;
  CbcDecryptor& operator=(const CbcDecryptor&) = delete;

  /// Decrypts `blockCount` 8-byte blocks from `in` to `out`, which are the same area or do not
  /// overlap, with no alignment asked of either, and carries the chain on: one call over n
  /// blocks gives the same bytes as any split of them into several calls. Each call costs at
  /// least one batch of 64 blocks: calls of many blocks at a time pay.
  void decrypt(const unsigned char* in, unsigned char* out, std::size_t blockCount);

private:
  /// Words of round-key masks: 48 rounds (D under K1, E under K2, D under K1) of 48 bits.
  static constexpr std::size_t kRoundKeyWords = std::size_t{48} * 48;

  Variant variant_;
  bool runnable_;
  std::array<std::uint64_t, kRoundKeyWords> roundKeys_{};
  Block chain_;
};

}  // namespace tarvik::des
