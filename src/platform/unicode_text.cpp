/*
 * Converts names between UTF-8 and UTF-16, and finds where a UTF-8 prefix may be cut. utf8ToUtf16
 * decodes one character at a time with decodeCharacter, then writes one or two UTF-16 units with
 * appendUtf16. utf16ToUtf8 joins a high surrogate with the low one after it and writes every
 * resulting value with appendUtf8.
 */
#include "platform/unicode_text.h"

namespace tarvik::platform {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

bool isSurrogate(char32_t value) { return value >= kFirstSurrogate && value <= kLastSurrogate; }

// The length of the sequence that `lead` starts and the smallest value it may carry (anything
// smaller has a shorter form); length 0 for a byte that starts none.
struct Lead {
  std::size_t length;
  // The payload bits of the lead byte, the top of the code point before continuation bits are
  // shifted in.
  char32_t value;
  char32_t smallest;
};

Lead readLead(unsigned char lead) {
  if (lead < 0x80U) {
    return {1, lead, 0};
  }
  if ((lead & 0xE0U) == 0xC0U) {
    return {2, lead & 0x1FU, 0x80};
  }
  if ((lead & 0xF0U) == 0xE0U) {
    return {3, lead & 0x0FU, 0x800};
  }
  if ((lead & 0xF8U) == 0xF0U) {
    return {4, lead & 0x07U, 0x10000};
  }
  return {0, 0, 0};
}

// Decodes the character at `position`, advancing past it; false unless it is well formed.
bool decodeCharacter(std::string_view text, std::size_t& position, char32_t& value) {
  const Lead lead = readLead(static_cast<unsigned char>(text[position]));
  // Catches a continuation byte or 0xF8 and above as a lead, and a sequence cut short by the end
  // of the text before any byte past it is read.
  if (lead.length == 0 || text.size() - position < lead.length) {
    return false;
  }
  value = lead.value;
  for (std::size_t index = 1; index < lead.length; ++index) {
    const auto byte = static_cast<unsigned char>(text[position + index]);
    if (!isContinuation(byte)) {
      return false;
    }
    // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6U) | (byte & 0x3FU);
  }
  position += lead.length;
  // C0 80 decodes to 0, below its smallest 0x80, so this overlong form fails.
  return value >= lead.smallest && value <= kLastCodePoint && !isSurrogate(value);
}

void appendUtf16(char32_t value, std::u16string& out) {
  if (value < 0x10000) {
    out += static_cast<char16_t>(value);
    return;
  }
  const char32_t offset = value - 0x10000;
  // U+1F600 has offset 0xF600, giving 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
  out += static_cast<char16_t>(kFirstSurrogate + (offset >> 10U));
  out += static_cast<char16_t>(kFirstLowSurrogate + (offset & 0x3FFU));
}

void appendUtf8(char32_t value, std::string& out) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0U | (value >> 6U));
    out += static_cast<char>(0x80U | (value & 0x3FU));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0U | (value >> 12U));
    out += static_cast<char>(0x80U | ((value >> 6U) & 0x3FU));
    out += static_cast<char>(0x80U | (value & 0x3FU));
  } else {
    out += static_cast<char>(0xF0U | (value >> 18U));
    out += static_cast<char>(0x80U | ((value >> 12U) & 0x3FU));
    out += static_cast<char>(0x80U | ((value >> 6U) & 0x3FU));
    out += static_cast<char>(0x80U | (value & 0x3FU));
  }
}

bool isHighSurrogate(char32_t unit) { return unit >= kFirstSurrogate && unit < kFirstLowSurrogate; }

bool isLowSurrogate(char32_t unit) { return unit >= kFirstLowSurrogate && unit <= kLastSurrogate; }

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    char32_t value = 0;
    if (!decodeCharacter(text, position, value)) {
      return std::nullopt;
    }
    appendUtf16(value, wide);
  }
  return wide;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string narrow;
  // A lone unit needs at most three bytes; a pair needs four for two units.
  narrow.reserve(text.size() * 3);
  for (std::size_t index = 0; index < text.size(); ++index) {
    char32_t value = text[index];
    if (isHighSurrogate(value) && index + 1 < text.size() && isLowSurrogate(text[index + 1])) {
      value = 0x10000 + ((value - kFirstSurrogate) << 10U) + (text[index + 1] - kFirstLowSurrogate);
      ++index;
    }
    appendUtf8(value, narrow);
  }
  return narrow;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t size) {
  if (size >= text.size()) {
    return text.size();
  }
  // A UTF-8 sequence has at most three continuation bytes; more than that is not UTF-8.
  constexpr std::size_t kMostContinuations = 3;
  std::size_t end = size;
  // Walks back from text[size], the first byte left out, over continuation bytes. For 61 C3 A9
  // with size 2, text[2] is A9, so end becomes 1 and the cut falls before the character.
  while (end > 0 && size - end < kMostContinuations &&
         isContinuation(static_cast<unsigned char>(text[end]))) {
    --end;
  }
  if (!isContinuation(static_cast<unsigned char>(text[end]))) {
    return end;
  }
  // A continuation byte still at end means four in a row, or one at the start; these are not
  // UTF-8, so the cut stays at size.
  return size;
}

}  // namespace tarvik::platform
