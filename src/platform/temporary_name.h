#pragma once
// Shared by both halves of the platform layer.

#include <string>

namespace tarvik::platform {

/// The longest part of the final name that a temporary name keeps, so that the additions fit
/// within every file system's limit of 255 bytes a name.
constexpr std::size_t kMaxFinalNameInTemporaryName = 200;

/// Builds the hidden name of a temporary file beside `finalName` (a name without folders):
/// ".NAME.<16 random hexadecimal digits>.partial", NAME cut to its first 200 bytes. The random
/// part keeps a file left behind by a killed run out of the way of every later run. False when
/// no random bytes could be had.
bool makeTemporaryName(const std::string& finalName, std::string& temporaryName);

}  // namespace tarvik::platform
