#include "console/shown_name.h"

#include <cstddef>

namespace tarvik {
namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 of U+0080 to U+00BF

// How many bytes of control start at `position`: 1 for C0 or DEL, 2 for a C1 control in UTF-8,
// 0 for none.
std::size_t controlLength(std::string_view name, std::size_t position) {
  const auto byte = static_cast<unsigned char>(name[position]);
  if (byte < 0x20U || byte == kDelete) {
    return 1;
  }
  if (byte == kC1Lead && position + 1 < name.size()) {
    const auto next = static_cast<unsigned char>(name[position + 1]);
    return next >= 0x80U && next <= 0x9FU ? 2 : 0;
  }
  return 0;
}

bool holdsControl(std::string_view name) {
  for (std::size_t position = 0; position < name.size(); ++position) {
    if (controlLength(name, position) != 0) {
      return true;
    }
  }
  return false;
}

// Appends `byte` as it is written inside $'...'.
void appendEscaped(unsigned char byte, std::string& shown) {
  constexpr std::string_view kNamedEscapes = "abtnvfr";  // for 0x07 to 0x0D
  shown += '\\';
  if (byte >= 0x07U && byte <= 0x0DU) {
    shown += kNamedEscapes[byte - 0x07U];
    return;
  }
  shown += static_cast<char>('0' + (byte >> 6U));
  shown += static_cast<char>('0' + ((byte >> 3U) & 7U));
  shown += static_cast<char>('0' + (byte & 7U));
}

// Appends `byte` as it is written inside '...'.
void appendQuoted(char byte, std::string& shown) {
  if (byte == '\'') {
    shown += "'\\''";
  } else {
    shown += byte;
  }
}

// Appends the run of control bytes, or of other bytes, that starts at `position` as one quoted
// piece; returns where the run ends.
std::size_t appendPiece(std::string_view name, std::size_t position, std::string& shown) {
  const bool controls = controlLength(name, position) != 0;
  shown += controls ? "$'" : "'";
  while (position < name.size()) {
    const std::size_t length = controlLength(name, position);
    if ((length != 0) != controls) {
      break;
    }
    if (controls) {
      for (const char byte : name.substr(position, length)) {
        appendEscaped(static_cast<unsigned char>(byte), shown);
      }
      position += length;
    } else {
      appendQuoted(name[position], shown);
      ++position;
    }
  }
  shown += '\'';
  return position;
}

}  // namespace

std::string shownName(std::string_view name) {
  if (!holdsControl(name)) {
    return std::string(name);
  }
  std::string shown;
  shown.reserve(name.size() + 16);
  for (std::size_t position = 0; position < name.size();) {
    position = appendPiece(name, position, shown);
  }
  return shown;
}

}  // namespace tarvik
