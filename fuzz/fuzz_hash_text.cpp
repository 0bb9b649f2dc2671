// Any bytes as the hash text: never out of bounds, refuses anything that is not a run of 40 or
// 128 hexadecimal digits, leaves the output untouched when it refuses, and otherwise decodes to
// bytes that encode back to the same text, with the digest kind its length names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protected/hash_text.h"

namespace {

constexpr unsigned char kSentinel = 0xA5;
constexpr std::size_t kSentinelSize = 99;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool shouldAccept(const std::string& text) {
  return (text.size() == 40 || text.size() == 128) &&
         std::all_of(text.begin(), text.end(), isHexDigit);
}

int digitValue(char c) {
  const char upper = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper <= '9' ? upper - '0' : upper - 'A' + 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tarvik::ContentHash hash;
  tarvik::HashBytes& bytes = hash.bytes;
  bytes.data.fill(kSentinel);
  bytes.size = kSentinelSize;
  const bool accepted = tarvik::decodeHashText(text, hash) == tarvik::HashTextCheck::Decoded;
  if (accepted != shouldAccept(text)) {
    std::abort();
  }
  if (!accepted) {
    for (const unsigned char byte : bytes.data) {
      if (byte != kSentinel || bytes.size != kSentinelSize) {
        std::abort();
      }
    }
    return 0;
  }
  const auto kind = text.size() == 128 ? tarvik::DigestKind::Sha512 : tarvik::DigestKind::Sha1;
  if (bytes.size != text.size() / 2 || hash.kind != kind) {
    std::abort();
  }
  for (std::size_t i = 0; i < bytes.size; ++i) {
    if (bytes.data[i] != digitValue(text[2 * i]) * 16 + digitValue(text[2 * i + 1])) {
      std::abort();
    }
  }
  return 0;
}
