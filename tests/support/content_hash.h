#pragma once
// A decoded hash made from hexadecimal text by the tests' own decoder, so that tests of what
// comes after the decoding do not lean on the decoding under test.

#include <algorithm>
#include <string>

#include "protected/hash_text.h"
#include "support/test_support.h"

namespace tarvik::testing {

/// The hash whose bytes `hex` spells: SHA-512 for 64 bytes, SHA-1 otherwise.
inline ContentHash contentHashOf(const std::string& hex) {
  const Bytes bytes = fromHex(hex);
  ContentHash hash;
  hash.kind = bytes.size() == 64 ? DigestKind::Sha512 : DigestKind::Sha1;
  std::copy(bytes.begin(), bytes.end(), hash.bytes.data.begin());
  hash.bytes.size = bytes.size();
  return hash;
}

}  // namespace tarvik::testing
