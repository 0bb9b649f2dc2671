// engine_runner ENGINE ARGUMENT...: runs TarvikValidate as the program does, with the passes on
// ENGINE (openssl, portable, avx2 or avx512) instead of the one the program would choose, so that
// a benchmark can time whole runs of each engine. Exit status 70 when ENGINE cannot run here.
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/validate_tool.h"
#include "protected/file_keys.h"

namespace {

bool parseEngine(const char* name, tarvik::DesEngine& engine) {
  using tarvik::des::Variant;
  if (std::strcmp(name, "openssl") == 0) {
    engine = std::nullopt;
    return true;
  }
  for (const Variant variant : {Variant::Portable, Variant::Avx2, Variant::Avx512}) {
    if (std::strcmp(name, tarvik::des::variantName(variant)) == 0 &&
        tarvik::des::cpuCanRun(variant)) {
      engine = variant;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tarvik::DesEngine engine;
  if (argc < 2 || !parseEngine(argv[1], engine)) {
    (void)std::fprintf(stderr, "usage: engine_runner openssl|ENGINE ARGUMENT...\n");
    return 70;
  }
  tarvik::ChainDecryptor::overrideEngineForTesting(engine);
  argv[1] = argv[0];
  return tarvik::runTarvikValidate(argc - 1, argv + 1);
}
