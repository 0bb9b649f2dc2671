#include "protected/clear_file.h"

#include "console/console.h"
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

bool acceptInputName(const std::string& inputName) {
  if (!hasProtectedSuffix(inputName)) {
    printFailureLine("Input File must be of type .rcc");
    return false;
  }
  const std::string clearName = clearFileName(inputName);
  if (platform::pathExists(clearName)) {
    reportClearFileTaken(clearName);
    return false;
  }
  return true;
}

void reportClearFileTaken(const std::string& clearName) {
  printFailureLine("Output file ", clearName, " already exists");
}

}  // namespace tarvik
