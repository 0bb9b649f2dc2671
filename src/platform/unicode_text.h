#pragma once
// Names inside the program are UTF-8; Windows takes and gives them as UTF-16. Shared by both
// halves so that the conversion is tested wherever the tests run.

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

/// The UTF-16 form of `text`, or nothing when `text` is not UTF-8: a byte that starts no
/// character, a sequence cut short, an overlong form, the code point of a surrogate, or a value
/// above U+10FFFF. Never a replacement character: a name that does not convert must fail, not
/// open a file of another name.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);

/// The UTF-8 form of `text`. An unpaired surrogate, which a Windows name may hold, becomes the
/// three bytes that UTF-8 would give its value: bytes that are not UTF-8, so that utf8ToUtf16
/// refuses the text and a name that holds one reaches no file at all.
std::string utf16ToUtf8(std::u16string_view text);

/// The end of the longest prefix of `text` with at most `size` bytes that cuts no UTF-8
/// sequence in two. Bytes that are not UTF-8 are cut where they fall.
std::size_t utf8PrefixLength(std::string_view text, std::size_t size);

}  // namespace tarvik::platform
