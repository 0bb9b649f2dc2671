#pragma once
// OpenSSL's two-key triple-DES CBC decryption: the reference the bitsliced engine is tested
// against.

#include <optional>

#include "support/test_support.h"

namespace tarvik::testing {

/// Decrypts `ciphertext` (whole 8-byte blocks) through EVP DES-EDE-CBC with padding off under
/// `key` (K1 then K2, 16 bytes) from `iv`; nothing when any EVP call fails.
std::optional<Bytes> decryptWithOpenssl(const Bytes& key, const Bytes& iv, const Bytes& ciphertext);

}  // namespace tarvik::testing
