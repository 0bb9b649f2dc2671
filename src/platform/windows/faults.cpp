// Windows: the failures that the unit tests inject; built into their library alone.
#include "platform/windows/faults.h"

#include <array>
#include <cstddef>

namespace tarvik::platform {
namespace {

struct Injected {
  unsigned count = 0;
  DWORD error = ERROR_SUCCESS;
};

std::array<Injected, static_cast<std::size_t>(Fault::OpenToEmpty) + 1> injected;

Injected& slotOf(Fault fault) { return injected[static_cast<std::size_t>(fault)]; }

}  // namespace

bool failsNow(Fault fault) {
  Injected& slot = slotOf(fault);
  if (slot.count == 0) {
    return false;
  }
  if (slot.count != kEveryTime) {
    --slot.count;
  }
  SetLastError(slot.error);
  return true;
}

void injectFault(Fault fault, unsigned count, DWORD error) {
  slotOf(fault) = Injected{count, error};
}

void clearFaults() { injected = {}; }

}  // namespace tarvik::platform
