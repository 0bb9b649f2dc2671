#include <string>
#include <vector>

#include "app/out_of_memory.h"
#include "app/validate_tool.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // First: the arguments need memory too. On Windows argv holds only what the system's code page
  // can hold; the platform reads the arguments whole.
  tarvik::handleOutOfMemory();
  const std::vector<std::string> arguments = tarvik::platform::commandLineArguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  return tarvik::runTarvikValidate(static_cast<int>(pointers.size()), pointers.data());
}
