#pragma once

#include <string>

namespace tarvik {

/// True when `inputName` ends in ".rcc", compared byte for byte.
bool hasProtectedSuffix(const std::string& inputName);

/// `inputName` without its last ".rcc" and whatever follows it; for every name that
/// `hasProtectedSuffix` accepts, the clear file therefore lies beside the protected file.
std::string clearFileName(const std::string& inputName);

/// Accepts `inputName` for validate mode: it ends in ".rcc", and nothing at all stands at its
/// clear-file name (an unreadable file or a dangling link would otherwise let the clear file be
/// written over or through it). Otherwise prints the reason and returns false.
bool acceptInputName(const std::string& inputName);

/// Prints that `clearName` is taken.
void reportClearFileTaken(const std::string& clearName);

}  // namespace tarvik
