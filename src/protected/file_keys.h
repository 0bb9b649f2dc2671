#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include <openssl/evp.h>

#include "protected/des/engine.h"
#include "protected/hash_text.h"

namespace tarvik {

/// Key material for one pass over one protected file, cut from the first 20 bytes of the hash:
/// two-key triple DES in CBC mode. Each pass builds its own, so every pass starts its chain at
/// the `IV` cut from the hash. Wiped when it goes.
class FileKeys {
public:
  using Block = std::array<unsigned char, 8>;

  /// `hash` must hold at least 20 bytes. Every key is accepted: weak, semi-weak and wrong-parity
  /// keys included.
  explicit FileKeys(const HashBytes& hash);
  ~FileKeys();
  FileKeys(const FileKeys&) = delete;
  FileKeys& operator=(const FileKeys&) = delete;

  const Block& k1() const { return k1_; }  ///< hash bytes 0-7, set to odd parity
  const Block& k2() const { return k2_; }  ///< hash bytes 8-15, set to odd parity
  const Block& iv() const { return iv_; }  ///< hash bytes 12-19 as decoded: where the chain starts

private:
  Block k1_{};
  Block k2_{};
  Block iv_{};
};

/// Which decryption the passes of a run use: a bitsliced variant, or OpenSSL (nothing).
using DesEngine = std::optional<des::Variant>;

/// The decryption of one pass: one CBC chain under the keys it was made with, carried on from
/// call to call.
///
/// It runs on the engine chosen once per run, before its first use: the widest bitsliced variant
/// that the processor can run, if it decrypts a fixed known answer exactly; OpenSSL's otherwise,
/// and always where the build holds no variant. A wrong engine can thus never cost a false
/// "Hash mismatch".
class ChainDecryptor {
public:
  /// Returns nullptr when the crypto library cannot set the cipher up.
  static std::unique_ptr<ChainDecryptor> create(const FileKeys& keys);
  ~ChainDecryptor();
  ChainDecryptor(const ChainDecryptor&) = delete;
  ChainDecryptor& operator=(const ChainDecryptor&) = delete;

  /// The engine this run's passes use.
  static DesEngine chosenEngine();

  /// For tests and benchmarks only: every later pass of this process uses `engine` (one the
  /// processor can run), without the known-answer check, until told to stop.
  static void overrideEngineForTesting(DesEngine engine);
  static void stopOverridingEngineForTesting();

  /// Decrypts `size` bytes (a whole number of chunks, at most a few megabytes) from `in` to `out`,
  /// which are the same area or do not overlap, and carries the chain on, so that one call over
  /// two chunks and two calls over one chunk each give the same bytes. False when the crypto
  /// library fails.
  [[nodiscard]] bool decrypt(const unsigned char* in, unsigned char* out, std::size_t size);

private:
  using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
  static std::unique_ptr<ChainDecryptor> createWithOpenssl(const FileKeys& keys);
  explicit ChainDecryptor(Context context);
  explicit ChainDecryptor(std::unique_ptr<des::CbcDecryptor> engine);
  Context context_;                            // OpenSSL's, or
  std::unique_ptr<des::CbcDecryptor> engine_;  // a bitsliced variant
};

}  // namespace tarvik
