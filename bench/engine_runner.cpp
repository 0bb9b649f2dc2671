// engine_runner ENGINE ARGUMENT...: runs TarvikValidate as the program does, with the passes on
// ENGINE (openssl, portable, avx2 or avx512) instead of the one the program would choose, so that
// a benchmark can time whole runs of each engine. Exit status 70 when ENGINE cannot run here.
#include <cstdio>
#include <optional>

#include "app/validate_tool.h"
#include "des/internals.h"

int main(int argc, char** argv) {
  const std::optional<tarvik::des::Engine> engine =
      argc < 2 ? std::nullopt : tarvik::des::findEngine(argv[1]);
  if (!engine) {
    (void)std::fprintf(stderr, "usage: engine_runner openssl|ENGINE ARGUMENT...\n");
    return 70;
  }
  tarvik::prepareProcess();
  argv[1] = argv[0];
  return tarvik::runTarvikValidate(argc - 1, argv + 1, engine);
}
