// Throughput of each bitsliced DES engine variant this processor runs and of OpenSSL's
// DES-EDE-CBC (EVP, one thread): 4 MiB a call, and short runs of 1 to 100 blocks a call, the
// figures behind how the engine treats the rest of a chain that fills no whole batch.
#include "engine_bench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "des/internals.h"
#include "des/variants.h"

namespace {

using tarvik::des::Block;
using tarvik::des::CbcDecryptor;
using tarvik::des::Engine;

constexpr std::size_t kBlockSize = 8;
// 4 MiB over 8-byte blocks gives 524288 blocks; printEngineSummary finds the long run by this
// number as the suffix "/524288".
constexpr std::int64_t kLongRunBlocks = (4 << 20) / kBlockSize;
// Chain lengths small enough that a call may fill no whole batch of a variant, so these runs time
// how the engine handles the rest.
constexpr std::int64_t kShortRunBlocks[] = {1, 8, 16, 64, 100};
// BM_Engine and BM_Openssl both decrypt under these two keys and this IV, so both sides of a ratio
// do the same two-key work.
constexpr Block kK1 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
constexpr Block kK2 = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
constexpr Block kIv = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};

// Fills the input with deterministic bytes, not real ciphertext: byte i is the low 8 bits of i *
// 131 + i / 256, so i = 2 gives 262 mod 256 = 6. Any whole number of blocks decrypts in CBC
// without padding.
std::vector<unsigned char> makeCiphertext(std::size_t blocks) {
  std::vector<unsigned char> bytes(blocks * kBlockSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(i * 131 + i / 256);
  }
  return bytes;
}

// Takes range(0) as the block count, so it suits only benchmarks registered through registerRuns:
// 1000 iterations of 100 blocks report 800000 bytes.
void setThroughput(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<std::int64_t>(kBlockSize));
}

void BM_Engine(benchmark::State& state, Engine engine) {
  const auto blocks = static_cast<std::size_t>(state.range(0));
  const auto in = makeCiphertext(blocks);
  std::vector<unsigned char> out(in.size());
  // A null decryptor means the engine has no bitsliced chain here; the run is skipped, not timed.
  const auto decryptor = CbcDecryptor::create(engine, kK1, kK2, kIv);
  if (!decryptor) {
    state.SkipWithError("no bitsliced chain on this engine");
    return;
  }
  for (auto _ : state) {
    decryptor->decrypt(in.data(), out.data(), blocks);
    // DoNotOptimize and ClobberMemory keep the compiler from dropping the writes to out as unused.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setThroughput(state);
}

void BM_Openssl(benchmark::State& state) {
  const auto blocks = static_cast<std::size_t>(state.range(0));
  const auto in = makeCiphertext(blocks);
  std::vector<unsigned char> out(in.size());
  // K1 then K2 in 16 bytes selects two-key EDE, the same key pair the engines get.
  unsigned char key[16];
  std::copy(kK1.begin(), kK1.end(), key);
  std::copy(kK2.begin(), kK2.end(), key + 8);
  const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr), &EVP_CIPHER_free);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // Padding is turned off because, with padding on, EVP_DecryptUpdate holds back the last block
  // for a final call that is never made, and out would come up short.
  if (!cipher || !context ||
      EVP_DecryptInit_ex2(context.get(), cipher.get(), key, kIv.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    state.SkipWithError("OpenSSL refused the cipher");
    return;
  }
  // The context is never set up again, so each iteration carries on the chain from the last block
  // of the previous one. It costs the same as starting again from kIv.
  for (auto _ : state) {
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), out.data(), &written, in.data(),
                          static_cast<int>(in.size())) != 1) {
      state.SkipWithError("OpenSSL refused to decrypt");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setThroughput(state);
}

// Each benchmark gets the long run and then the five short runs, named "NAME/BLOCKS".
void registerRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(kLongRunBlocks);
  for (const std::int64_t blocks : kShortRunBlocks) {
    benchmark->Arg(blocks);
  }
}

}  // namespace

void registerEngineBenchmarks() {
  registerRuns(benchmark::RegisterBenchmark("openssl", BM_Openssl));
  for (const Engine engine : tarvik::des::runnableEngines()) {
    // The openssl engine is left out here because BM_Openssl already times it directly through
    // EVP.
    if (engine != Engine::openssl()) {
      registerRuns(benchmark::RegisterBenchmark(engine.name(), BM_Engine, engine));
    }
  }
}

void printEngineSummary(const std::map<std::string, double>& medians) {
  const std::string longRun = "/" + std::to_string(kLongRunBlocks);
  const auto openssl = medians.find("openssl" + longRun);
  // Without OpenSSL's long-run median there is nothing to divide by, so nothing is printed.
  if (openssl == medians.end()) {
    return;
  }
  const std::string widest = tarvik::des::chooseEngine().name();
  std::printf("\nmedian MB/s on 4 MiB, and ratio to OpenSSL's (target):\n");
  for (const auto& [name, bytesPerSecond] : medians) {
    // Only long-run entries pass the suffix test. The length check keeps a non-empty engine name,
    // so "avx2/524288" gives "avx2", and openssl itself prints a ratio of 1.0.
    if (name.size() > longRun.size() &&
        name.compare(name.size() - longRun.size(), longRun.size(), longRun) == 0) {
      const std::string engine = name.substr(0, name.size() - longRun.size());
      // The program's choice at least 66 times OpenSSL, AVX2 at least 34 times.
      const char* target = engine == widest                            ? " (>= 66x)"
                           : engine == "avx2" || engine == "avx2_gfni" ? " (>= 34x)"
                                                                       : "";
      std::printf("  %-10s %8.1f MB/s  %5.1fx%s\n", engine.c_str(), bytesPerSecond / 1e6,
                  bytesPerSecond / openssl->second, target);
    }
  }
}

namespace {

// An enum value outside the three listed cases falls through to the empty name.
const char* circuitName(tarvik::des::CircuitKind kind) {
  switch (kind) {
    case tarvik::des::CircuitKind::TwoInput:
      return "two-input";
    case tarvik::des::CircuitKind::BitSelect:
      return "bit-select";
    case tarvik::des::CircuitKind::Lut3:
      return "lut3";
  }
  return "";
}

}  // namespace

void printEngineGates() {
  std::printf(
      "\ngates a round (one instruction each on a register), for every variant of this build,"
      " runnable here or not:\n");
  for (const tarvik::des::Variant& variant : tarvik::des::kVariants) {
    const int gates = tarvik::des::gatesPerRound(variant.circuits);
    // A lane holds one bit of every block of a batch, in one register or more.
    const std::size_t blocks = variant.batchBlocks;
    // Gates of one lane times the registers a lane uses, divided by blocks a batch: for example,
    // 100 gates on 2 registers over 512 blocks gives 0.39 instructions a block.
    const int instructions = gates * variant.laneRegisters;
    std::printf(
        "  %-10s %-10s circuits  %4d a lane of %d register%s and %4zu blocks  %5.2f a block\n",
        variant.name, circuitName(variant.circuits), gates, variant.laneRegisters,
        variant.laneRegisters == 1 ? "" : "s", blocks,
        static_cast<double>(instructions) / static_cast<double>(blocks));
  }
  // Other targets run other kinds: the 128-bit variant has a bit-select on arm64 and IBM Z.
  std::printf("  each kind a round: ");
  // Lut3 comes last in this list, so it ends the line with a newline and the other kinds end with
  // a comma.
  for (const auto kind : {tarvik::des::CircuitKind::TwoInput, tarvik::des::CircuitKind::BitSelect,
                          tarvik::des::CircuitKind::Lut3}) {
    std::printf("%s %d%s", circuitName(kind), tarvik::des::gatesPerRound(kind),
                kind == tarvik::des::CircuitKind::Lut3 ? "\n" : ", ");
  }
}
