// engine_runner ENGINE ARGUMENT...: runs TarvikValidate as the program does, with the passes on
// ENGINE (openssl, portable, avx2 or avx512) instead of the one the program would choose, so that
// a benchmark can time whole runs of each engine. Exit status 70 when ENGINE cannot run here.
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/validate_tool.h"
#include "des/engine.h"

namespace {

/// The engine named `name` when this build and processor can run it.
std::optional<tarvik::des::Engine> parseEngine(const char* name) {
  for (const tarvik::des::Engine engine : tarvik::des::kEngines) {
    if (std::strcmp(name, tarvik::des::engineName(engine)) == 0 && tarvik::des::canRun(engine)) {
      return engine;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<tarvik::des::Engine> engine = argc < 2 ? std::nullopt : parseEngine(argv[1]);
  if (!engine) {
    (void)std::fprintf(stderr, "usage: engine_runner openssl|ENGINE ARGUMENT...\n");
    return 70;
  }
  tarvik::prepareProcess();
  argv[1] = argv[0];
  return tarvik::runTarvikValidate(argc - 1, argv + 1, engine);
}
