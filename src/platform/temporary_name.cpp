#include "platform/temporary_name.h"

#include "platform/unicode_text.h"

namespace tarvik::platform {

std::string makeTemporaryName(const std::string& finalName,
                              const std::array<unsigned char, kTemporaryRandomBytes>& random) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t kept = utf8PrefixLength(finalName, kMaxFinalNameInTemporaryName);
  std::string name = "." + finalName.substr(0, kept) + ".";
  for (const unsigned char byte : random) {
    name += kDigits[byte >> 4U];
    name += kDigits[byte & 0xFU];
  }
  return name + ".partial";
}

}  // namespace tarvik::platform
