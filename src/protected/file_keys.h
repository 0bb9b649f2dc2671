#pragma once

#include <array>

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

}  // namespace tarvik
