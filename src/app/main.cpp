#include <string>
#include <vector>

#include "app/validate_tool.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // On Windows argv holds only what the system's code page can hold; the platform reads the
  // whole arguments.
  const std::vector<std::string> arguments = tarvik::platform::commandLineArguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  return tarvik::runTarvikValidate(static_cast<int>(pointers.size()), pointers.data());
}
