#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The built-in key string; the cryptogram key is picked from it.
extern const char* const kBuiltInKey;

/// The AES-128 key: the characters of `kBuiltInKey` at positions 8, 10, ..., 22, then eight zeros.
[[nodiscard]] std::array<unsigned char, 16> pickCryptogramKey();

enum class TextEncoding { Ascii, Ebcdic };

/// The Base64 of the AES-128 encryption of the first 16 bytes of `text` (zero-filled to one
/// block, translated to EBCDIC first if asked): 24 characters; the empty text for an empty
/// `text`. No cryptogram at all (nullopt) when the crypto library fails. The text is taken where
/// the caller holds it: no copy of it is made.
[[nodiscard]] std::optional<std::string> buildCryptogram(std::string_view text,
                                                         TextEncoding encoding);

}  // namespace tarvik
