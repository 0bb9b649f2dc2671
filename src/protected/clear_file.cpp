#include "protected/clear_file.h"

#include <string_view>

#include "platform/platform.h"

namespace tarvik {
namespace {

constexpr std::string_view kProtectedSuffix = ".rcc";

}  // namespace

bool hasProtectedSuffix(const std::string& inputName) {
  const auto position = inputName.rfind(kProtectedSuffix);
  return position != std::string::npos && position + kProtectedSuffix.size() == inputName.size();
}

std::string clearFileName(const std::string& inputName) {
  const auto position = inputName.rfind(kProtectedSuffix);
  return position == std::string::npos ? inputName : inputName.substr(0, position);
}

NameCheck checkInputName(const std::string& inputName) {
  if (!hasProtectedSuffix(inputName)) {
    return NameCheck::NotProtected;
  }
  return platform::pathExists(clearFileName(inputName)) ? NameCheck::ClearNameTaken
                                                        : NameCheck::Accepted;
}

}  // namespace tarvik
