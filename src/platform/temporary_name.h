#pragma once
// Shared by both halves of the platform layer.

#include <array>
#include <string>

namespace tarvik::platform {

/// The longest part of the final name that a temporary name keeps, so that the additions fit
/// within every file system's limit of 255 bytes a name.
constexpr std::size_t kMaxFinalNameInTemporaryName = 200;

/// Random bytes in a temporary name.
constexpr std::size_t kTemporaryRandomBytes = 8;

/// The hidden name of a temporary file beside `finalName` (a name without folders):
/// ".NAME.<the random bytes in hexadecimal>.partial", NAME cut to its first 200 bytes, or fewer
/// where the 200th would cut a UTF-8 character in two (a Windows name must be UTF-8). The random
/// part, from the system, keeps a file left behind by a killed run out of the way of every later
/// run.
std::string makeTemporaryName(const std::string& finalName,
                              const std::array<unsigned char, kTemporaryRandomBytes>& random);

}  // namespace tarvik::platform
