#pragma once

#include <cstddef>
#include <memory>

#include <openssl/evp.h>

#include "des/engine.h"
#include "protected/file_keys.h"

namespace tarvik {

/// The decryption of one pass: one CBC chain under the keys it was made with, carried on from
/// call to call, on the engine the run chose (`des::chooseEngine`).
class ChainDecryptor {
public:
  /// Returns nullptr when the crypto library cannot set the cipher up. `engine` must be one that
  /// `des::canRun`.
  static std::unique_ptr<ChainDecryptor> create(const FileKeys& keys, des::Engine engine);
  ~ChainDecryptor();
  ChainDecryptor(const ChainDecryptor&) = delete;
  ChainDecryptor& operator=(const ChainDecryptor&) = delete;

  /// Decrypts `size` bytes (a whole number of chunks, at most a few megabytes) from `in` to `out`,
  /// which are the same area or do not overlap, and carries the chain on, so that one call over
  /// two chunks and two calls over one chunk each give the same bytes. False when the crypto
  /// library fails.
  [[nodiscard]] bool decrypt(const unsigned char* in, unsigned char* out, std::size_t size);

private:
  using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
  static std::unique_ptr<ChainDecryptor> createWithOpenssl(const FileKeys& keys);
  explicit ChainDecryptor(Context context);
  explicit ChainDecryptor(std::unique_ptr<des::CbcDecryptor> bitsliced);
  Context context_;                               // OpenSSL's, or
  std::unique_ptr<des::CbcDecryptor> bitsliced_;  // a bitsliced variant
};

}  // namespace tarvik
