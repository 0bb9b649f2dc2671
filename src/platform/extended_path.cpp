/*
 * Rewrites a full Windows path into extended-length form by its prefix; paths already in that form
 * and device paths pass through, shares and drive paths gain a prefix, and anything else stays
 * unchanged.
 */
#include "platform/extended_path.h"

namespace tarvik::platform {
namespace {

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::u16string toExtendedLengthPath(std::u16string_view fullPath) {
  if (startsWith(fullPath, u"\\\\?\\") || startsWith(fullPath, u"\\\\.\\")) {
    return std::u16string(fullPath);
  }
  if (startsWith(fullPath, u"\\\\")) {
    // Drops both leading backslashes, so \\server\share\a becomes \\?\UNC\server\share\a.
    return u"\\\\?\\UNC\\" + std::u16string(fullPath.substr(2));
  }
  // Only "X:\" counts as a drive path; a relative "C:a" stays as it is.
  const bool onDrive = fullPath.size() >= 3 && fullPath[1] == u':' && fullPath[2] == u'\\';
  return onDrive ? u"\\\\?\\" + std::u16string(fullPath) : std::u16string(fullPath);
}

}  // namespace tarvik::platform
