#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tarvik {

/// The decoded hash text: 20 bytes of a SHA-1 digest or 64 of a SHA-512 digest. Being key
/// material, it is wiped when it goes.
struct HashBytes {
  static constexpr std::size_t kCapacity = 64;
  std::array<unsigned char, kCapacity> data{};
  std::size_t size = 0;

  HashBytes() = default;
  HashBytes(const HashBytes&) = default;
  HashBytes& operator=(const HashBytes&) = default;
  ~HashBytes();
};

/// Decodes hexadecimal text of either case, high digit first. Refuses (false, `bytes` untouched)
/// any character that is not a hexadecimal digit, an odd length, or more text than `bytes` can
/// hold. Prints nothing.
bool decodeHashText(const std::string& hashText, HashBytes& bytes);

/// `text` with the letters a to z in upper case, as digests are compared.
std::string toUpperAscii(std::string text);

}  // namespace tarvik
