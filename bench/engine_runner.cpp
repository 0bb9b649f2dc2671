// engine_runner ENGINE ARGUMENT...: runs TarvikValidate as the program does, with the passes on
// ENGINE (openssl, or a variant: portable, vector128, avx2, avx2_gfni, avx512) instead of the one
// the program would choose, so that a benchmark can time whole runs of each engine. Exit status 70
// when ENGINE cannot run here.
//
// ENGINE `copy` is no cipher: a plain memory copy stands where the program decrypts, and all the
// rest (two reads, two digests, the clear file written, flushed and linked in) is the program's
// own. Its run costs what the design costs without triple DES: the design floor. Since the
// "clear" content is then the body as stored, such a run is given the digest of the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "app/validate_tool.h"
#include "des/internals.h"
#include "des/variants.h"

namespace {

/// A copy through the working memory, a batch's worth at a time, as a bitsliced variant moves
/// the blocks: a chain decrypted in place still has every byte read and written.
void copyBlocks(const std::uint64_t* /*roundKeys*/, unsigned char* /*chain*/,
                unsigned char* workspace, const unsigned char* in, unsigned char* out,
                std::size_t blockCount) {
  constexpr std::size_t kBlockSize = 8;
  const std::size_t size = blockCount * kBlockSize;
  for (std::size_t done = 0; done < size; done += tarvik::des::kWorkspaceBytes) {
    const std::size_t part = std::min(tarvik::des::kWorkspaceBytes, size - done);
    std::memcpy(workspace, in + done, part);
    std::memcpy(out + done, workspace, part);
  }
}

/// One block a batch, so that a call never leaves a rest for another variant.
constexpr tarvik::des::Variant kCopy = {
    "copy", 1, 1, tarvik::des::CircuitKind::TwoInput, &tarvik::des::anyProcessor, &copyBlocks};

std::optional<tarvik::des::Engine> findRunnerEngine(std::string_view name) {
  return name == kCopy.name ? tarvik::des::Engine::of(kCopy) : tarvik::des::findEngine(name);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<tarvik::des::Engine> engine =
      argc < 2 ? std::nullopt : findRunnerEngine(argv[1]);
  if (!engine) {
    (void)std::fprintf(stderr, "usage: engine_runner openssl|copy|ENGINE ARGUMENT...\n");
    return 70;
  }
  tarvik::prepareProcess();
  argv[1] = argv[0];
  return tarvik::runTarvikValidate(argc - 1, argv + 1, engine);
}
