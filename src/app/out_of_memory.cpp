#include "app/out_of_memory.h"

#include <cstdlib>
#include <new>

#include <openssl/crypto.h>

#include "app/validate_tool.h"
#include "console/console.h"
#include "platform/platform.h"

namespace tarvik {
namespace {

// Reached again only if printing the line itself runs out of memory.
[[noreturn]] void endOutOfMemory() {
  static bool ending = false;
  if (!ending) {
    ending = true;
    platform::discardPendingFiles();
    platform::wipeCommandLine();  // no destructor runs on the way out
    printFailureLine("Error: out of memory");
  }
  std::_Exit(kExitFailure);
}

void* allocateForCrypto(std::size_t size, const char* /*file*/, int /*line*/) {
  void* memory = std::malloc(size);
  if (memory == nullptr && size != 0) {
    endOutOfMemory();
  }
  return memory;
}

void* reallocateForCrypto(void* memory, std::size_t size, const char* /*file*/, int /*line*/) {
  void* moved = std::realloc(memory, size);
  if (moved == nullptr && size != 0) {
    endOutOfMemory();
  }
  return moved;
}

void freeForCrypto(void* memory, const char* /*file*/, int /*line*/) { std::free(memory); }

}  // namespace

void handleOutOfMemory() {
  std::set_new_handler(endOutOfMemory);
  // Refused once the crypto library has allocated anything, as in a second run within one
  // process; its allocation failures then show as failures of the library.
  static const bool routed =
      CRYPTO_set_mem_functions(allocateForCrypto, reallocateForCrypto, freeForCrypto) == 1;
  static_cast<void>(routed);
  // No clean-up of the library when the process exits: it would allocate after the run's last
  // line, and a failure there would turn a finished run into a failed one. A library that cannot
  // even start shows its failure at its first use.
  static_cast<void>(OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr));
}

}  // namespace tarvik
