// The processor checks of the variants' rows: compiled for every processor, since they decide
// whether the files compiled for an instruction set may run at all. Each says whether the
// processor, and the operating system for the registers it must save, support that set.

#include "des/variants.h"
#include "platform/platform.h"

namespace tarvik::des {

bool anyProcessor() { return true; }

bool hasVectorUnit128() { return platform::hasVectorUnit128(); }

#if defined(__GNUC__) && defined(__x86_64__)
// __builtin_cpu_supports gives an int with GCC, a bool with Clang.
bool hasAvx2() {
  __builtin_cpu_init();
  return static_cast<bool>(__builtin_cpu_supports("avx2"));
}

// GFNI's instructions on AVX registers need the state that the AVX2 check asks the system to save.
bool hasAvx2Gfni() { return hasAvx2() && static_cast<bool>(__builtin_cpu_supports("gfni")); }

bool hasAvx512() {
  __builtin_cpu_init();
  return static_cast<bool>(__builtin_cpu_supports("avx512f"));
}
#else
bool hasAvx2() { return false; }

bool hasAvx2Gfni() { return false; }

bool hasAvx512() { return false; }
#endif

}  // namespace tarvik::des
