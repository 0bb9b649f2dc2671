#include <algorithm>
#include <array>
#include <string>

#include "app/out_of_memory.h"
#include "app/validate_tool.h"
#include "console/console.h"
#include "platform/platform.h"

namespace tarvik {
namespace {

constexpr std::array<const char*, 4> kCryptogramOptions = {"-ascii", "-a", "-ebcdic", "-e"};

bool isCryptogramOption(const std::string& argument) {
  return std::any_of(kCryptogramOptions.begin(), kCryptogramOptions.end(),
                     [&argument](const char* option) { return argument == option; });
}

bool hasValidHashLength(const std::string& hashText) {
  return hashText.size() == 40 || hashText.size() == 128;
}

// The steps of validate mode; the first failure ends it.
int runValidateMode(const ValidateTool& tool, const std::string& inputName,
                    const std::string& hashText) {
  if (!tool.checkInputFile(inputName)) {
    tool.reportValidateFailed();
    return kExitFailure;
  }
  if (!hasValidHashLength(hashText)) {
    printFailureLine("Invalid hash value.  Hash value must be 40 or 128 characters");
    tool.reportValidateFailed();
    return kExitFailure;
  }
  if (!tool.validateHash(inputName, hashText)) {
    printFailureLine("Hash validation failed");
    tool.reportValidateFailed();
    return kExitFailure;
  }
  if (!tool.decryptFile(inputName, hashText)) {
    printFailureLine("Decryption failed!");
    tool.reportValidateFailed();
    return kExitFailure;
  }
  return printLine("Validate processing completed successfully") ? kExitSuccess : kExitFailure;
}

int runMode(const ValidateTool& tool, int argumentCount, const char* const* arguments) {
  if (argumentCount != 3) {
    tool.printUsage();
    return kExitUsage;
  }
  const std::string first = arguments[1];
  const std::string second = arguments[2];
  if (isCryptogramOption(first)) {
    return tool.createCryptogram(first, second);
  }
  return runValidateMode(tool, first, second);
}

}  // namespace

int runTarvikValidate(int argumentCount, const char* const* arguments) {
  handleOutOfMemory();
  platform::disableWriteSignals();
  const ValidateTool tool;
  // A run whose report cannot reach its reader does nothing: from the first lost line on, every
  // step stops, and the run fails whatever its job did before.
  if (!printLine("TarvikValidate  ", tool.currentTimestamp()) ||
      !printLine("================================")) {
    return kExitFailure;
  }
  const int status = runMode(tool, argumentCount, arguments);
  return isConsoleLost() ? kExitFailure : status;
}

}  // namespace tarvik
