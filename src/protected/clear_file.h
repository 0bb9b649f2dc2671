#pragma once

#include <string>

namespace tarvik {

/// True when `inputName` ends in ".rcc", compared byte for byte.
[[nodiscard]] bool hasProtectedSuffix(const std::string& inputName);

/// `inputName` without its last ".rcc" and whatever follows it; for every name that
/// `hasProtectedSuffix` accepts, the clear file therefore lies beside the protected file.
[[nodiscard]] std::string clearFileName(const std::string& inputName);

enum class NameCheck {
  Accepted,
  NotProtected,
  ClearNameTaken,
  ClearNameUncheckable,
  ClearNameUncreatable
};

/// Whether `inputName` may be validated and decrypted: it ends in ".rcc" (otherwise its clear-file
/// name would be the protected file itself), and nothing at all stands at its clear-file name (an
/// unreadable file or a dangling link would otherwise let the clear file be written over or
/// through it). A clear-file name that cannot be looked at is refused too, since it may be taken
/// (`ClearNameUncheckable`), and so is one that no file can be written under
/// (`ClearNameUncreatable`, Windows only); `reason` then says why. Prints nothing.
[[nodiscard]] NameCheck checkInputName(const std::string& inputName, std::string& reason);

}  // namespace tarvik
