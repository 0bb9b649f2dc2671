#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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
  // The hash text is the key: it is decoded where the caller holds it, and copied nowhere else.
  return runValidateMode(tool, first, arguments[2], engine);
}

}  // namespace

void prepareProcess() {
  platform::disableCoreDumps();
  handleOutOfMemory();
  platform::disableWriteSignals();
}

int runCommandLine(int argc, char** argv) {
  // The one copy of the arguments, the hash text among them. Every ending of the run that the
  // program sees wipes it: the return below, memory that runs out, a signal it catches. What ends
  // the process without it (a signal it does not catch, SIGKILL) leaves it to go with the
  // process's memory, of which no core file is made. Until this line, from the start of the
  // process, anyone can read the arguments in the process's own command line; after it they read
  // the program's name alone.
  const platform::CommandLine commandLine(argc, argv);
  return runTarvikValidate(commandLine.count(), commandLine.arguments(), std::nullopt);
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
