#pragma once

#include <cstddef>
#include <memory>

#include "des/engine.h"
#include "protected/file_keys.h"

namespace tarvik {

/// The decryption of one pass: one CBC chain under the keys it was made with, carried on from
/// call to call, on the engine the run chose (`des::chooseEngine`): OpenSSL's cipher or a
/// bitsliced variant.
class ChainDecryptor {
public:
  /// The chain of `keys` on `engine`; nullptr when the crypto library cannot set the cipher up.
  [[nodiscard]] static std::unique_ptr<ChainDecryptor> create(const FileKeys& keys,
                                                              des::Engine engine);
  virtual ~ChainDecryptor() = default;
  ChainDecryptor(const ChainDecryptor&) = delete;
  ChainDecryptor& operator=(const ChainDecryptor&) = delete;

  /// Decrypts `size` bytes (a whole number of chunks, at most a few megabytes) from `in` to `out`,
  /// which are the same area or do not overlap, and carries the chain on, so that one call over
  /// two chunks and two calls over one chunk each give the same bytes. False when the crypto
  /// library fails.
  [[nodiscard]] virtual bool decrypt(const unsigned char* in, unsigned char* out,
                                     std::size_t size) = 0;

protected:
  ChainDecryptor() = default;
};

}  // namespace tarvik
