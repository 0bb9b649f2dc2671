#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvik {

/// The bytes of a digest: 20 of SHA-1 or 64 of SHA-512. Being key material, they are wiped when
/// they go.
struct HashBytes {
  static constexpr std::size_t kCapacity = 64;
  std::array<unsigned char, kCapacity> data{};
  std::size_t size = 0;

  HashBytes() = default;
  HashBytes(const HashBytes&) = default;
  HashBytes& operator=(const HashBytes&) = default;
  ~HashBytes();
};

/// The digest a hash text names by its length alone.
enum class DigestKind { Sha1, Sha512 };

/// The hash argument of validate mode, decoded once for the whole run: which digest it is, and
/// its bytes, which are at once the expected digest and the only key.
struct ContentHash {
  DigestKind kind = DigestKind::Sha1;
  HashBytes bytes;
};

enum class HashTextCheck { Decoded, WrongLength, NotHexadecimal };

/// Decodes a hash text: 40 hexadecimal digits (SHA-1) or 128 (SHA-512), of either case, high
/// digit first. `WrongLength` for any other length, else `NotHexadecimal` for any other
/// character; `hash` is untouched on either. Prints nothing. The time it takes depends on the
/// text's length alone, never on its digits.
[[nodiscard]] HashTextCheck decodeHashText(std::string_view hashText, ContentHash& hash);

}  // namespace tarvik
