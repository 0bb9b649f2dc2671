#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>

#include "app/out_of_memory.h"
#include "app/validate_tool.h"
#include "console/console.h"
#include "platform/platform.h"

namespace tarvik {
namespace {

constexpr std::array<std::string_view, 4> kCryptogramOptions = {"-ascii", "-a", "-ebcdic", "-e"};

bool isCryptogramOption(std::string_view argument) {
  return std::find(kCryptogramOptions.begin(), kCryptogramOptions.end(), argument) !=
         kCryptogramOptions.end();
}

int runMode(const ValidateTool& tool, int argumentCount, const char* const* arguments,
            std::optional<des::Engine> engine) {
  if (argumentCount != 3) {
    tool.printUsage();
    return kExitUsage;
  }
  const std::string first = arguments[1];
  if (isCryptogramOption(first)) {
    return tool.createCryptogram(first, arguments[2]);
  }
  // The hash text is the key: it is read where the caller holds it (and wipes it), never copied.
  return runValidateMode(tool, first, arguments[2], engine);
}

}  // namespace

void prepareProcess() {
  platform::disableCoreDumps();
  handleOutOfMemory();
  platform::disableWriteSignals();
}

int runCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  const int status =
      runTarvikValidate(static_cast<int>(pointers.size()), pointers.data(), std::nullopt);
  for (std::string& argument : arguments) {
    OPENSSL_cleanse(argument.data(), argument.size());
  }
  return status;
}

int runTarvikValidate(int argumentCount, const char* const* arguments,
                      std::optional<des::Engine> engine) {
  const ValidateTool tool;
  // A run whose report cannot reach its reader does nothing: from the first lost line on, every
  // step stops, and the run fails whatever its job did before.
  if (!printLine("TarvikValidate  ", tool.currentTimestamp()) ||
      !printLine("================================")) {
    return kExitFailure;
  }
  const int status = runMode(tool, argumentCount, arguments, engine);
  return isConsoleLost() ? kExitFailure : status;
}

}  // namespace tarvik
