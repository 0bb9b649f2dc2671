#include "platform/temporary_name.h"

#include <array>

#include <openssl/rand.h>

namespace tarvik::platform {

bool makeTemporaryName(const std::string& finalName, std::string& temporaryName) {
  std::array<unsigned char, 8> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return false;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (const unsigned char byte : random) {
    suffix += kDigits[byte >> 4U];
    suffix += kDigits[byte & 0xFU];
  }
  temporaryName =
      "." + finalName.substr(0, kMaxFinalNameInTemporaryName) + "." + suffix + ".partial";
  return true;
}

}  // namespace tarvik::platform
