// The program's speed and memory, in one run of interleaved repetitions, as medians and ratios:
// - the throughput of each DES engine (engine_bench.cpp);
// - whole validate-and-decrypt runs of a 32 MiB protected file, by the program itself and by
//   engine_runner once for each engine, against the design floor measured in the same run: the
//   program's own run with a memory copy where it decrypts (engine_runner's `copy`), everything
//   the design costs but triple DES, run just before each of them. Beside it two more floors:
//   OpenSSL's (two in-memory EVP DES-EDE-CBC decryptions and one SHA-1 of as many bytes) and the
//   hash's (the two SHA-1 digests alone, in memory);
// - the peak resident memory of a run on a 1 KiB file and on the 32 MiB one;
// - the check that key material is handled in constant time (key_timing.cpp), which decides the
//   exit status; `--key-timing-only` runs it alone.
// Only the program's run is timed, not the removal of its clear file between runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "des/internals.h"
#include "engine_bench.h"
#include "key_timing.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tarvik::testing::Bytes;

constexpr std::size_t kLargeSize = 32U << 20U;
constexpr std::size_t kSmallSize = 1024;

Bytes makeContent(std::size_t size) {
  Bytes content(size);
  std::mt19937 generator(42);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same content every run
  std::generate(content.begin(), content.end(),
                [&generator] { return static_cast<unsigned char>(generator()); });
  return content;
}

std::string digestSha1Hex(const unsigned char* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  if (EVP_Digest(data, size, digest, &digestSize, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("OpenSSL cannot take a SHA-1 digest");
  }
  return tarvik::testing::toHex(Bytes(digest, digest + digestSize));
}

// A protected file made by the tests' independent producer (the openssl command-line tool).
struct Sample {
  explicit Sample(std::size_t size)
      : hash(tarvik::testing::makeProtectedFile(folder.path(), "report.rcc", makeContent(size),
                                                "sha1")) {
    const Bytes file = tarvik::testing::readFileBytes(input());
    constexpr std::size_t kMagicSize = 8;
    bodyHash = digestSha1Hex(file.data() + kMagicSize, file.size() - kMagicSize);
  }
  std::string input() const { return (folder / "report.rcc").string(); }
  void removeClearFile() const { fs::remove(folder / "report"); }

  tarvik::testing::ScratchFolder folder;
  std::string hash;
  /// The digest of the body as stored: the "clear" content of a run whose cipher is a copy.
  std::string bodyHash;
};

const Sample& largeSample() {
  static const Sample sample(kLargeSize);
  return sample;
}

// Runs `command` with `arguments` and its standard output thrown away; its exit status, or -1.
int runQuietly(const std::vector<std::string>& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> arguments;
  arguments.reserve(command.size() + 1);
  for (const std::string& word : command) {
    arguments.push_back(const_cast<char*>(word.c_str()));
  }
  arguments.push_back(nullptr);
  pid_t child = 0;
  int status = -1;
  if (posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0) {
    ::waitpid(child, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The command line of one whole run of `command` on the large sample: the runner's `copy` takes
/// the digest of the body as stored instead of the content's.
std::vector<std::string> wholeRunCommand(std::vector<std::string> command) {
  const Sample& sample = largeSample();
  const bool copying = command.back() == "copy";
  command.push_back(sample.input());
  command.push_back(copying ? sample.bodyHash : sample.hash);
  return command;
}

/// Runs `command` once, its clear file removed afterwards: its seconds, or a negative number when
/// it failed.
double timeWholeRun(const std::vector<std::string>& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = runQuietly(command);
  const auto end = std::chrono::steady_clock::now();
  largeSample().removeClearFile();
  return status == 0 ? std::chrono::duration<double>(end - start).count() : -1.0;
}

const std::vector<std::string>& designFloorCommand() {
  static const std::vector<std::string> command =
      wholeRunCommand({TARVIK_ENGINE_RUNNER_PATH, "copy"});
  return command;
}

// Times whole runs of `command` followed by the input and the hash: the program, the runner and
// an engine, or the runner's copy (the design floor). Each run of the program or an engine comes
// right after a run of the design floor, and the counter x_design_floor is the mean of their
// ratios: on a machine whose load changes from second to second, the two of a pair see it alike.
void BM_WholeRun(benchmark::State& state, const std::vector<std::string>& command) {
  const std::vector<std::string> run = wholeRunCommand(command);
  const bool floor = run == designFloorCommand();
  double ratios = 0;
  for (auto _ : state) {
    const double floorSeconds = floor ? 1.0 : timeWholeRun(designFloorCommand());
    const double seconds = timeWholeRun(run);
    if (floorSeconds <= 0 || seconds <= 0) {
      state.SkipWithError("the run failed");
      break;
    }
    ratios += seconds / floorSeconds;
    state.SetIterationTime(seconds);
  }
  if (!floor) {
    state.counters["x_design_floor"] =
        benchmark::Counter(ratios, benchmark::Counter::kAvgIterations);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeSize));
}

struct Digests {
  EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  EVP_CIPHER* tripleDes = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
  ~Digests() {
    EVP_MD_free(sha1);
    EVP_CIPHER_free(tripleDes);
  }
  Digests() = default;
  Digests(const Digests&) = delete;
  Digests& operator=(const Digests&) = delete;
};

bool digestSha1(const Digests& digests, const Bytes& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool done = EVP_Digest(data.data(), data.size(), digest, &size, digests.sha1, nullptr) == 1;
  benchmark::DoNotOptimize(digest);
  return done;
}

bool decryptWithOpenssl(const Digests& digests, const Bytes& in, Bytes& out) {
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[8] = {};
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int written = 0;
  return context && EVP_DecryptInit_ex(context.get(), digests.tripleDes, nullptr, key, iv) == 1 &&
         EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
         EVP_DecryptUpdate(context.get(), out.data(), &written, in.data(),
                           static_cast<int>(in.size())) == 1;
}

// The work no run can avoid with OpenSSL: two decryptions and one digest, in memory.
void BM_OpensslFloor(benchmark::State& state) {
  const Digests digests;
  const Bytes body = makeContent(kLargeSize);
  Bytes clear(kLargeSize);
  for (auto _ : state) {
    bool done = true;
    for (int pass = 0; pass < 2; ++pass) {
      done = done && decryptWithOpenssl(digests, body, clear);
    }
    if (!done || !digestSha1(digests, clear)) {
      state.SkipWithError("OpenSSL failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeSize));
}

// The work no run can avoid at all: the digests of the two passes, in memory.
void BM_HashFloor(benchmark::State& state) {
  const Digests digests;
  const Bytes clear = makeContent(kLargeSize);
  for (auto _ : state) {
    bool done = true;
    for (int pass = 0; pass < 2; ++pass) {
      done = done && digestSha1(digests, clear);
    }
    if (!done) {
      state.SkipWithError("OpenSSL failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeSize));
}

void registerWholeRuns() {
  benchmark::RegisterBenchmark("floor/design", BM_WholeRun,
                               std::vector<std::string>{TARVIK_ENGINE_RUNNER_PATH, "copy"})
      ->UseManualTime();
  benchmark::RegisterBenchmark("floor/openssl", BM_OpensslFloor)->UseRealTime();
  benchmark::RegisterBenchmark("floor/hash", BM_HashFloor)->UseRealTime();
  benchmark::RegisterBenchmark("run/program", BM_WholeRun,
                               std::vector<std::string>{TARVIK_PROGRAM_PATH})
      ->UseManualTime();
  std::vector<std::string> engines = {"openssl"};
  for (const tarvik::des::Engine engine : tarvik::des::runnableEngines()) {
    if (engine != tarvik::des::Engine::openssl()) {
      engines.emplace_back(engine.name());
    }
  }
  for (const std::string& engine : engines) {
    benchmark::RegisterBenchmark(("run/" + engine).c_str(), BM_WholeRun,
                                 std::vector<std::string>{TARVIK_ENGINE_RUNNER_PATH, engine})
        ->UseManualTime();
  }
}

// Keeps the median of every benchmark's repetitions: seconds an iteration, bytes a second.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") {
        continue;
      }
      const std::string name = nameOf(run);
      seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto bytesPerSecond = run.counters.find("bytes_per_second");
      if (bytesPerSecond != run.counters.end()) {
        throughput[name] = bytesPerSecond->second.value;
      }
      const auto floorRatio = run.counters.find("x_design_floor");
      if (floorRatio != run.counters.end()) {
        designFloorRatio[name] = floorRatio->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> throughput;
  /// Each whole run's ratio to the design floor: the median over the repetitions of each
  /// repetition's mean ratio, pair by pair.
  std::map<std::string, double> designFloorRatio;

private:
  // The name it was registered under, with its argument: "run/avx2", "openssl/524288".
  static std::string nameOf(const Run& run) {
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) {
      name += "/" + run.run_name.args;
    }
    return name;
  }
};

std::string fileSystemOf(const fs::path& folder) {
  struct statfs status {};
  if (::statfs(folder.c_str(), &status) != 0) {
    return "unknown";
  }
  switch (static_cast<unsigned long>(status.f_type)) {
    case 0x01021994UL:
      return "tmpfs";
    case 0xEF53UL:
      return "ext2/3/4";
    case 0x794C7630UL:
      return "overlay";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    default:
      break;
  }
  char text[32];
  static_cast<void>(
      std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(status.f_type)));
  return text;
}

// The target for a whole run's ratio to the design floor: the widest variant, which the program
// runs on, at most 1.18; AVX2 1.60; portable 4.0.
std::string targetFor(const std::string& run, const std::string& widest) {
  if (run == "run/program" || run == "run/" + widest) {
    return "<= 1.18 widest";
  }
  if (run == "run/avx2" || run == "run/avx2_gfni") {
    return "<= 1.60";
  }
  if (run == "run/portable") {
    return "<= 4.0";
  }
  return "";
}

/// `seconds`: each benchmark's median seconds; `floorRatios`: each whole run's ratio to the design
/// floor run just before it, as `designFloorRatio` holds it.
void printWholeRunSummary(const std::map<std::string, double>& seconds,
                          const std::map<std::string, double>& floorRatios) {
  const auto designFloor = seconds.find("floor/design");
  const auto opensslFloor = seconds.find("floor/openssl");
  const auto hashFloor = seconds.find("floor/hash");
  if (designFloor == seconds.end() || opensslFloor == seconds.end() || hashFloor == seconds.end()) {
    return;
  }
  const std::string widestName = tarvik::des::chooseEngine().name();
  std::printf("\nvalidate and decrypt 32 MiB in %s (%s), medians; the program chose %s:\n",
              largeSample().folder.path().c_str(),
              fileSystemOf(largeSample().folder.path()).c_str(), widestName.c_str());
  std::printf(
      "  design floor %.0f ms (the program's run with a memory copy for the cipher), OpenSSL "
      "floor %.0f ms, hash floor %.0f ms\n",
      designFloor->second * 1e3, opensslFloor->second * 1e3, hashFloor->second * 1e3);
  std::printf(
      "  x design floor: the median over the repetitions of the mean ratio of each run to the "
      "design floor's run just before it\n");
  std::printf("  %-15s %8s  %-26s %-16s %s\n", "run", "ms", "x design floor (target)",
              "x OpenSSL floor", "x hash floor");
  for (const auto& [name, time] : seconds) {
    const auto floorRatio = floorRatios.find(name);
    if (name.rfind("run/", 0) == 0 && floorRatio != floorRatios.end()) {
      std::printf("  %-15s %8.0f  %5.2f %-20s %5.3f %10s %5.2f\n", name.c_str(), time * 1e3,
                  floorRatio->second, targetFor(name, widestName).c_str(),
                  time / opensslFloor->second, "", time / hashFloor->second);
    }
  }
}

/// The peak resident memory of one successful run, in KiB, or -1.
long measurePeakKib(const Sample& sample) {
  const std::string command = std::string(TARVIK_PEAK_RSS_PATH) + " " + TARVIK_PROGRAM_PATH + " '" +
                              sample.input() + "' " + sample.hash;
  FILE* pipe = ::popen(command.c_str(), "r");  // NOLINT(cert-env33-c): a fixed command line
  char line[64] = {};
  const bool answered = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
  if (pipe != nullptr) {
    ::pclose(pipe);
  }
  char* rest = nullptr;
  const long status = answered ? std::strtol(line, &rest, 10) : -1;
  const long peakKib = answered ? std::strtol(rest, nullptr, 10) : -1;
  sample.removeClearFile();
  return status == 0 ? peakKib : -1;
}

// Keeps this process and the programs it starts on one processor, so that every side of a
// ratio runs on the same one.
void pinToOneProcessor() {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) {
    return;
  }
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &processors)) {
      CPU_ZERO(&processors);
      CPU_SET(processor, &processors);
      sched_setaffinity(0, sizeof processors, &processors);
      return;
    }
  }
}

/// The processor as the kernel reports it: on x86-64 its "model name", "cpu family" and whether
/// it has AVX-512 (a name such as "AMD EPYC" covers several generations); the first processor
/// line of IBM Z; the implementer and part of arm64.
std::string processorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::map<std::string, std::string> fields;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    fields.emplace(key, line.substr(std::min(colon + 2, line.size())));  // the first processor's
  }
  std::string name;
  const auto add = [&fields, &name](const std::string& key, const std::string& label) {
    const auto field = fields.find(key);
    if (field != fields.end()) {
      name.append(name.empty() ? "" : ", ").append(label).append(field->second);
    }
  };
  add("model name", "");
  add("cpu family", "cpu family ");
  add("processor 0", "");
  add("CPU implementer", "CPU implementer ");
  add("CPU part", "CPU part ");
  const auto flags = fields.find("flags");
  if (flags != fields.end()) {
    name += flags->second.find(" avx512f") != std::string::npos ? ", with AVX-512"
                                                                : ", without AVX-512";
  }
  return name.empty() ? std::string("not named by the kernel") : name;
}

}  // namespace

// 0 when the key-timing check held, 1 when it did not, 2 when the benchmark could not run.
int main(int argc, char** argv) try {
  pinToOneProcessor();
  if (argc > 1 && std::string_view(argv[1]) == "--key-timing-only") {
    if (argc > 2) {
      throw std::invalid_argument("--key-timing-only takes no other argument");
    }
    std::printf("processor: %s\n", processorName().c_str());
    return runKeyTimingCheck() ? 0 : 1;
  }
  // Repetitions of every benchmark in random order, so that a machine that slows down or speeds
  // up during the run weighs on all alike. Flags on the command line still win.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=9";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  arguments.insert(arguments.begin() + 1,
                   {interleave.data(), repetitions.data(), aggregates.data()});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  registerEngineBenchmarks();
  registerWholeRuns();
  // Google Benchmark's own tables come after the summary, coloured only on a terminal.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  MedianReporter reporter(terminal ? benchmark::ConsoleReporter::OO_ColorTabular
                                   : benchmark::ConsoleReporter::OO_Tabular);
  std::ostringstream tables;
  reporter.SetOutputStream(&tables);
  reporter.SetErrorStream(&tables);
  // The time said here is the one doc/benchmark.md records, with the processor it came from.
  std::printf(
      "This takes about 15 minutes: every benchmark runs 9 times, in random order, on one "
      "processor.\nThe summary comes first, then Google Benchmark's tables. --key-timing-only "
      "runs the key-timing check alone.\n");
  (void)std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nprocessor: %s\n", processorName().c_str());
  printEngineSummary(reporter.throughput);
  printEngineGates();
  printWholeRunSummary(reporter.seconds, reporter.designFloorRatio);
  const Sample small(kSmallSize);
  const long smallPeak = measurePeakKib(small);
  const long largePeak = measurePeakKib(largeSample());
  std::printf(
      "\npeak memory: 1 KiB file %ld KiB, 32 MiB file %ld KiB, difference %ld KiB "
      "(target <= 1024)\n",
      smallPeak, largePeak, largePeak - smallPeak);
  const bool keyTimingHeld = runKeyTimingCheck();
  std::printf("\nGoogle Benchmark's tables (aggregates of the repetitions):\n%s",
              tables.str().c_str());
  return keyTimingHeld ? 0 : 1;
} catch (const std::exception& error) {
  (void)std::fprintf(stderr, "tarvik_bench: %s\n", error.what());
  return 2;
}
