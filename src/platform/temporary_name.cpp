/*
 * Builds hidden temporary names from a final name and random bytes, and offers a caller's create
 * attempt one fresh name after another. createUnderFreshName asks freshTemporaryName for each
 * name, which fills bytes with fillRandom and formats them through makeTemporaryName.
 */
#include "platform/temporary_name.h"

#include "platform/unicode_text.h"

namespace tarvik::platform {

std::string makeTemporaryName(const std::string& finalName,
                              const std::array<unsigned char, kTemporaryRandomBytes>& random) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t kept = utf8PrefixLength(finalName, kMaxFinalNameInTemporaryName);
  // kept is at most 200, so the name is at most 1 + 200 + 1 + 16 + 8 = 226 bytes.
  std::string name = "." + finalName.substr(0, kept) + ".";
  for (const unsigned char byte : random) {
    // Two hex digits per byte, high nibble first: 0xA7 gives "a7".
    name += kDigits[byte >> 4U];
    name += kDigits[byte & 0xFU];
  }
  return name + ".partial";
}

std::optional<std::string> freshTemporaryName(const std::string& finalName) {
  std::array<unsigned char, kTemporaryRandomBytes> random{};
  if (!fillRandom(random)) {
    return std::nullopt;
  }
  return makeTemporaryName(finalName, random);
}

bool createUnderFreshName(const std::string& finalName,
                          const std::function<CreateAttempt(const std::string& name)>& tryCreate) {
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::optional<std::string> name = freshTemporaryName(finalName);
    if (!name) {
      return false;
    }
    switch (tryCreate(*name)) {
      case CreateAttempt::Created:
        return true;
      case CreateAttempt::NameTaken:
        // Leaves only the switch; the loop draws new random bytes, and 16 taken names in a row end
        // in false.
        break;
      case CreateAttempt::Failed:
        return false;
    }
  }
  return false;
}

}  // namespace tarvik::platform
