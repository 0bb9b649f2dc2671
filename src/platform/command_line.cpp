#include "platform/command_line.h"

#include <csignal>
#include <cstring>

#include "platform/platform.h"

namespace tarvik::platform {
namespace {

// Where the copy of the command line is, for what ends the run at once and wipes it from a signal
// handler or another thread; `armed` is set only while the rest describes a live buffer.
struct CopySlot {
  volatile std::sig_atomic_t armed = 0;
  char* data = nullptr;
  std::size_t size = 0;
};

CopySlot copySlot;

}  // namespace

void wipeBytes(void* data, std::size_t size) {
  volatile unsigned char* bytes = static_cast<unsigned char*>(data);
  for (std::size_t index = 0; index < size; ++index) {
    bytes[index] = 0;
  }
}

CommandLine::CommandLine(int argc, char** argv) {
  std::vector<std::string> arguments = readArguments(argc, argv);
  std::size_t size = 0;
  for (const std::string& argument : arguments) {
    size += argument.size() + 1;
  }
  // Everything that needs memory comes first: memory that runs out ends the run at once, and
  // from here on that ending wipes the copy.
  arguments_.reserve(arguments.size());
  text_.resize(size);
  copySlot.data = text_.data();
  copySlot.size = text_.size();
  copySlot.armed = 1;
  std::size_t offset = 0;
  for (std::string& argument : arguments) {
    std::memcpy(text_.data() + offset, argument.c_str(), argument.size() + 1);
    arguments_.push_back(text_.data() + offset);
    offset += argument.size() + 1;
    wipeBytes(argument.data(), argument.size());
  }
  hideArguments(argc, argv);
}

CommandLine::~CommandLine() {
  wipeBytes(text_.data(), text_.size());
  copySlot.armed = 0;
}

void wipeCommandLine() {
  if (copySlot.armed != 0) {
    wipeBytes(copySlot.data, copySlot.size);
  }
}

}  // namespace tarvik::platform
