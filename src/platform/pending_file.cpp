// The rule that a process has one pending file at a time, the same on every system.
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace tarvik::platform {
namespace {

bool pendingFileExists = false;

}  // namespace

std::unique_ptr<PendingFile> PendingFile::create(const std::string& finalPath) {
  if (pendingFileExists) {
    return nullptr;
  }
  HandlePointer handle = createHandle(finalPath);
  if (!handle) {
    return nullptr;
  }
  return std::unique_ptr<PendingFile>(new PendingFile(std::move(handle)));
}

PendingFile::PendingFile(HandlePointer handle) : handle_(std::move(handle)) {
  pendingFileExists = true;
}

PendingFile::~PendingFile() {
  handle_.reset();
  pendingFileExists = false;
}

}  // namespace tarvik::platform
