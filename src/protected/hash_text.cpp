#include "protected/hash_text.h"

#include <cstdint>

#include <openssl/crypto.h>

namespace tarvik {
namespace {

constexpr std::size_t kSha1TextLength = 40;
constexpr std::size_t kSha512TextLength = 128;

/// All ones when `low` <= `c` <= `high`, else zero; `c`, `low` and `high` below 256.
std::uint32_t maskInRange(std::uint32_t c, std::uint32_t low, std::uint32_t high) {
  // Each difference wraps to a number with its top bit set exactly when `c` is out of range.
  const std::uint32_t outside = ((c - low) | (high - c)) >> 31U;
  return outside - 1U;
}

/// The value of the hexadecimal digit `c`, with `invalid` set to all ones when `c` is none. Hash
/// digits are key material: the value comes from arithmetic on the character alone, with no
/// branch and no table look-up.
std::uint32_t hexDigitValue(unsigned char c, std::uint32_t& invalid) {
  const std::uint32_t code = c;
  const std::uint32_t digit = maskInRange(code, '0', '9');
  const std::uint32_t upper = maskInRange(code, 'A', 'F');
  const std::uint32_t lower = maskInRange(code, 'a', 'f');
  invalid |= ~(digit | upper | lower);
  return (digit & (code - '0')) | (upper & (code - 'A' + 10U)) | (lower & (code - 'a' + 10U));
}

}  // namespace

HashBytes::~HashBytes() { OPENSSL_cleanse(data.data(), data.size()); }

HashTextCheck decodeHashText(std::string_view hashText, ContentHash& hash) {
  if (hashText.size() != kSha1TextLength && hashText.size() != kSha512TextLength) {
    return HashTextCheck::WrongLength;
  }
  // Decoded in full before it is judged, so that no digit's value decides how long it takes.
  HashBytes bytes;
  std::uint32_t invalid = 0;
  for (std::size_t i = 0; i < hashText.size(); i += 2) {
    const std::uint32_t high = hexDigitValue(static_cast<unsigned char>(hashText[i]), invalid);
    const std::uint32_t low = hexDigitValue(static_cast<unsigned char>(hashText[i + 1]), invalid);
    bytes.data[i / 2] = static_cast<unsigned char>(high << 4U | low);
  }
  if (invalid != 0) {
    return HashTextCheck::NotHexadecimal;
  }
  bytes.size = hashText.size() / 2;
  hash.kind = hashText.size() == kSha512TextLength ? DigestKind::Sha512 : DigestKind::Sha1;
  hash.bytes = bytes;
  return HashTextCheck::Decoded;
}

}  // namespace tarvik
