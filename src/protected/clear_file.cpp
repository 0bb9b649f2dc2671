/*
 * Derives the clear-file name from a protected file's name by cutting off its last ".rcc". An
 * input is accepted only when that suffix ends the name and nothing stands at the derived path;
 * each platform path state becomes a `NameCheck`.
 */
#include "protected/clear_file.h"

#include <string_view>

#include "platform/platform.h"

namespace tarvik {
namespace {

constexpr std::string_view kProtectedSuffix = ".rcc";

}  // namespace

bool hasProtectedSuffix(const std::string& inputName) {
  const auto position = inputName.rfind(kProtectedSuffix);
  // For "a.rcc.rcc" the last match is at 5, and 5 + 4 equals the size 9, so the name is accepted;
  // for "a.rcc.txt" it is not.
  return position != std::string::npos && position + kProtectedSuffix.size() == inputName.size();
}

std::string clearFileName(const std::string& inputName) {
  const auto position = inputName.rfind(kProtectedSuffix);
  return position == std::string::npos ? inputName : inputName.substr(0, position);
}

NameCheck checkInputName(const std::string& inputName, std::string& reason) {
  if (!hasProtectedSuffix(inputName)) {
    return NameCheck::NotProtected;
  }
  switch (platform::lookUpPath(clearFileName(inputName), reason)) {
    case platform::PathState::Absent:
      return NameCheck::Accepted;
    case platform::PathState::Taken:
      return NameCheck::ClearNameTaken;
    case platform::PathState::Uncreatable:
      return NameCheck::ClearNameUncreatable;
    case platform::PathState::Unknown:
      break;
  }
  // `Unknown` falls through to here, so a path that cannot be looked at is refused.
  return NameCheck::ClearNameUncheckable;
}

}  // namespace tarvik
