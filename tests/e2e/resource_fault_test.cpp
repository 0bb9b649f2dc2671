// The machine's resources fail the run (the crypto library, memory, the stack), and the key
// stays in the process alone: no command line shows it, no core file holds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "faults.h"

namespace tarvik::e2e {
namespace {

// --- the crypto library and memory
// ----------------------------------------------------------------

// The Linux program uses the system's crypto library, which reads the configuration that it is
// given. The Windows program's own library reads no configuration and loads no module at all,
// so there the same configuration changes nothing: had the library read one, it would have been
// this one.
TEST_F(Faults, CryptoLibraryWithoutTheAlgorithmsIsReportedAsSuch) {
  // A configuration of the crypto library that offers no digest and no cipher.
  const std::string configuration =
      "openssl_conf = init\n[init]\nproviders = providers\n[providers]\nbase = base\n"
      "[base]\nactivate = 1\n";
  testing::writeFileBytes(folder_ / "base-only.cnf",
                          Bytes(configuration.begin(), configuration.end()));
  const std::string environment = "OPENSSL_CONF=base-only.cnf OPENSSL_MODULES=.";
  const RunResult validate = run(environment);
  const RunResult cryptogram = runProgram({"-a", "password"}, {folder_.path(), environment});
  if (programIsWindows()) {
    EXPECT_EQ(validate.lines, kSucceeded);
    EXPECT_EQ(validate.status, 0);
    expectOnly({"base-only.cnf", "report", "report.rcc"});
    EXPECT_EQ(cryptogram.lines, runProgram({"-a", "password"}, {folder_.path(), ""}).lines);
    EXPECT_EQ(cryptogram.status, 0);
    return;
  }
  EXPECT_EQ(validate.lines, (Lines{"Validating hash", "Error: cryptographic library failure",
                                   "Hash validation failed", "Validate processing failed"}));
  EXPECT_EQ(validate.status, kFailed);
  expectOnly({"base-only.cnf", "report.rcc"});
  EXPECT_EQ(cryptogram.lines, Lines{"Error: cryptographic library failure"});
  EXPECT_EQ(cryptogram.status, kFailed);
}

// The crypto library fails while the content streams through the digest, in either pass: that
// is the library's failure, not the clear file's, and nothing is left.
TEST_F(Faults, DigestThatFailsMidStreamIsTheLibrarysFailure) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "the shim that breaks the digest works on the plain program built here only";
  }
  // One update a read of the body.
  constexpr std::size_t kUpdatesPerPass =
      kBodySize / kReadBufferSize + (kBodySize % kReadBufferSize == 0 ? 0 : 1);
  const Lines failure = {"Error: cryptographic library failure"};
  const struct {
    std::size_t update;
    Lines lines;
  } cases[] = {
      {2, concat({"Validating hash"},
                 concat(failure, {"Hash validation failed", "Validate processing failed"}))},
      {kUpdatesPerPass + 2,
       concat(kDecryptionStarted,
              concat(failure, {"Decryption failed!", "Validate processing failed"}))},
  };
  for (const auto& c : cases) {
    const RunResult result = run("TARVIK_TEST_FAILING_SHA1_UPDATE=" + std::to_string(c.update) +
                                 " LD_PRELOAD=" + testing::shellQuote(TARVIK_DIGEST_SHIM));
    EXPECT_EQ(result.lines, c.lines) << "update " << c.update;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
}

// Nothing on disk, and nothing in memory: the run ends at once, past every destructor, yet the
// shim, looking through the process's memory as it ends, finds the hash text nowhere, neither in
// the program's copy of its command line nor in the process's own.
TEST_F(Faults, MemoryThatRunsOutOnceTheHiddenFileExistsLeavesNothing) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP()
        << "the shim that takes the memory away works on the plain program built here only";
  }
  const RunResult result = run("TARVIK_TEST_SHIM=no-unnamed TARVIK_TEST_SECRET=" + hash_ +
                               " LD_PRELOAD=" + testing::shellQuote(TARVIK_PUBLISH_SHIM) + ":" +
                               testing::shellQuote(TARVIK_MEMORY_SHIM));
  EXPECT_EQ(result.lines,
            (Lines{"Validating hash", "Hash value is correct", "Error: out of memory"}));
  EXPECT_EQ(result.status, kFailed);
  expectNoClearFile();
}

// Cryptogram mode: memory runs out as the text is encrypted, and the text, longer than the block
// that the cipher takes of it, is found nowhere in the process's memory as it ends.
TEST_F(Faults, MemoryThatRunsOutInCryptogramModeLeavesNoCopyOfTheText) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP()
        << "the shim that takes the memory away works on the plain program built here only";
  }
  const std::string text = "a text of twenty-nine letters";
  const RunResult result = runProgram(
      {"-a", text}, {folder_.path(),
                     "TARVIK_TEST_MEMORY_RUNS_OUT=once-encrypting "
                     "TARVIK_TEST_SECRET='" +
                         text + "' LD_PRELOAD=" + testing::shellQuote(TARVIK_MEMORY_SHIM)});
  EXPECT_EQ(result.lines, Lines{"Error: out of memory"});
  EXPECT_EQ(result.status, kFailed);
}

// Memory runs out once the clear file has its name, and the folder's flush then fails: the name
// is removed again without needing memory, so the failed run leaves nothing under the clear-file
// name, on every way of publishing.
TEST_F(InjectedFaults, MemoryThatRunsOutOnceTheNameIsGivenLeavesNothing) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "the shims work on the plain program built here only";
  }
  const std::string shims =
      testing::shellQuote(TARVIK_PUBLISH_SHIM) + ":" + testing::shellQuote(TARVIK_MEMORY_SHIM);
  for (const char* refused : {"", "no-unnamed", "no-unnamed,no-noreplace"}) {
    const RunResult result =
        run(underStrace("-e trace=fsync -e inject=fsync:error=EIO:when=2") +
            " env TARVIK_TEST_MEMORY_RUNS_OUT=once-named TARVIK_TEST_SHIM=" + refused +
            " LD_PRELOAD=" + shims);
    EXPECT_EQ(result.lines, kWriteFailed) << refused;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
    std::filesystem::remove(folder_ / "report");
  }
}

// Memory runs out once the clear file has its name, and nothing else fails: nothing after that
// needs memory, so the run ends as the success it is, its last lines included, on every way of
// publishing. The name is longer than what a string holds without memory of its own.
TEST_F(Faults, MemoryThatRunsOutOncePublishedLeavesTheRunItsSuccess) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "the shims work on the plain program built here only";
  }
  const std::string name = "a-clear-file-name-longer-than-a-short-string";
  const std::string hash = makeProtectedFile(folder_.path(), name + ".rcc", clear_, "sha1");
  const std::string shims =
      testing::shellQuote(TARVIK_PUBLISH_SHIM) + ":" + testing::shellQuote(TARVIK_MEMORY_SHIM);
  for (const char* refused : {"", "no-unnamed", "no-unnamed,no-noreplace"}) {
    const RunResult result =
        runProgram({name + ".rcc", hash}, {folder_.path(),
                                           "env TARVIK_TEST_MEMORY_RUNS_OUT=once-named "
                                           "TARVIK_TEST_SHIM=" +
                                               std::string(refused) + " LD_PRELOAD=" + shims});
    EXPECT_EQ(result.lines,
              (Lines{"Validating hash", "Hash value is correct", "Decrypting file " + name + ".rcc",
                     "Decryption to " + name + " complete",
                     "Validate processing completed successfully"}))
        << refused;
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(readFileBytes(folder_ / name) == clear_);
    std::filesystem::remove(folder_ / name);
  }
}

// Few descriptors, at every limit from where the clear file cannot be made to where the run
// succeeds: a run short of descriptors is refused before it decrypts anything, never after.
TEST_F(Faults, TooFewDescriptorsAreFoundBeforeDecrypting) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "a sanitizer or an emulator holds descriptors of its own";
  }
  const Lines refusedLines = {"Validating hash", "Hash value is correct",
                              "Unable to open output file report", "Decryption failed!",
                              "Validate processing failed"};
  bool refused = false;
  bool succeeded = false;
  for (int limit = 4; limit <= 8; ++limit) {
    // Set for the program alone, the shell's own redirections made, and with none of the
    // descriptors that the suite's caller may have left open.
    const RunResult result = run("sh -c 'exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                                 std::to_string(limit) + " && exec \"$0\" \"$@\"'");
    if (result.lines == kSucceeded) {
      succeeded = true;
      EXPECT_EQ(result.status, 0) << limit;
      expectClearFile();
      std::filesystem::remove(folder_ / "report");
      continue;
    }
    refused = true;
    EXPECT_EQ(result.lines, refusedLines) << "ulimit -n " << limit;
    EXPECT_EQ(result.status, kFailed);
    expectNoClearFile();
  }
  EXPECT_TRUE(refused && succeeded) << "no limit of those tried both refuses and lets it succeed";
}

// Too little address space, at every size from where the program cannot even be loaded to where
// it succeeds: the run ends with a status, never a signal, and a failed run leaves nothing.
TEST_F(Faults, TooLittleMemoryIsNeverACrash) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "a sanitizer or an emulator needs far more address space than the program";
  }
  const auto runWithin = [this](std::size_t kib) {
    RunOptions options{folder_.path(), "ulimit -v " + std::to_string(kib) + ";"};
    options.allowErrorOutput = true;  // the loader's own complaint when it cannot load at all
    RunResult result = runProgram({"report.rcc", hash_}, options);
    std::filesystem::remove(folder_ / "report");
    return result;
  };
  std::size_t failing = 1024;                      // KiB: too little to load the program
  std::size_t succeeding = std::size_t{1} << 20U;  // KiB: plenty
  ASSERT_EQ(runWithin(succeeding).status, 0);
  while (succeeding - failing > 8) {
    const std::size_t middle = (failing + succeeding) / 2;
    (runWithin(middle).status == 0 ? succeeding : failing) = middle;
  }
  const Lines accepted = {"Error: out of memory", "Validate processing failed"};
  for (std::size_t kib = succeeding > 3072 ? succeeding - 3072 : 0; kib <= succeeding + 256;
       kib += 4) {
    const RunResult result = runWithin(kib);
    ASSERT_LT(result.status, 128) << kib << " KiB: " << result.errorOutput;
    if (result.status == 0) {
      EXPECT_EQ(result.lines, kSucceeded) << kib << " KiB";
    } else if (!result.lines.empty()) {
      EXPECT_NE(std::find(accepted.begin(), accepted.end(), result.lines.back()), accepted.end())
          << kib << " KiB: " << result.lines.back();
    }
    expectNoClearFile();
  }
}

// A small stack, from 16 KiB up: large working memory lives on the heap, so the run succeeds, or
// ends as any shortage does; never with a signal. The kernel puts the environment on the stack
// too, within the limit, so the program gets none: the caller's would decide whether the dynamic
// loader can even start it (the limit is set in a shell that has none either).
TEST_F(Faults, SmallStackIsNeverACrash) {
  if (TARVIK_SANITIZED || !programRunsNatively()) {
    GTEST_SKIP() << "a sanitizer or an emulator needs a far larger stack than the program";
  }
  for (const std::size_t kib : {16U, 20U, 24U, 32U, 40U, 48U, 64U, 96U, 128U}) {
    RunOptions options{folder_.path(), "env -i /bin/sh -c 'ulimit -s " + std::to_string(kib) +
                                           " && exec \"$0\" \"$@\"'"};
    options.allowErrorOutput = true;
    const RunResult result = runProgram({"report.rcc", hash_}, options);
    ASSERT_LT(result.status, 128) << kib << " KiB: " << result.errorOutput;
    if (result.status == 0) {
      EXPECT_EQ(result.lines, kSucceeded) << kib << " KiB";
      std::filesystem::remove(folder_ / "report");
    } else {
      EXPECT_EQ(result.lines, concat(kDecryptionStarted, {"Error: out of memory"})) << kib;
    }
    expectNoClearFile();
  }
}

// --- the key in the process
// ----------------------------------------------------------------------

// Why the program's /proc/PID/cmdline is not the command line that the program itself holds, or
// empty when it is.
std::string whyCommandLineCannotBeSeen() {
  if (programIsWindows()) {
    return "under Wine /proc/PID/cmdline shows the arguments Wine was started with, not the "
           "command line that Windows keeps for the program";
  }
  if (!programRunsNatively()) {
    return "under an emulator /proc/PID/cmdline shows the emulator's own arguments";
  }
  return {};
}

// Anyone may read a process's command line while it runs (ps, /proc/PID/cmdline): in validate
// mode the hash is there, in cryptogram mode the text. Once the program has copied them, the
// arguments after its name are NULs. Each run is delayed three seconds in its first write, or
// in the write of its cryptogram, and its command line is read after one; a
// shell that leaves its process id behind, then becomes the program, tells where to read it.
TEST_F(InjectedFaults, CommandLineShowsTheProgramNameAloneWhileTheRunGoesOn) {
  const std::string why = whyCommandLineCannotBeSeen();
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const struct {
    std::vector<std::string> arguments;
    std::string delayed;
    Lines lines;
  } cases[] = {
      {{"report.rcc", hash_},
       "-e trace=write -e inject=write:delay_enter=3000000:when=1",
       kSucceeded},
      {{"-a", "password"},
       "-e trace=write -e inject=write:delay_enter=3000000:when=3",
       {"U/lsH4q3r8aKRsg6e7ARwA=="}},
  };
  for (const auto& c : cases) {
    // The shell names an empty file by its process id: a write would count among the
    // program's.
    const ScratchFolder seen;
    const std::string folder = testing::shellQuote(seen.path().string());
    std::string prefix =
        "(sleep 1; cd " + folder + " && cat /proc/$(echo [0-9]*)/cmdline >cmdline) & ";
    prefix += underStrace(c.delayed);
    prefix += " sh -c ': >\"$1/$$\"; shift; exec \"$@\"' sh " + folder;
    const RunResult result = runProgram(c.arguments, {folder_.path(), prefix});
    EXPECT_EQ(result.lines, c.lines) << c.arguments[0];
    EXPECT_EQ(result.status, 0);
    const Bytes shown = readFileBytes(seen / "cmdline");
    // The name, then a NUL for every byte of the arguments and of their ends.
    const std::string hidden(c.arguments[0].size() + c.arguments[1].size() + 3, '\0');
    EXPECT_EQ(std::string(shown.begin(), shown.end()), TARVIK_BUILT_PROGRAM + hidden)
        << c.arguments[0];
  }
  expectClearFile();
}

// A signal whose default action dumps core ends a run: the process's memory holds the key, yet
// no core file is written. Once in the validation pass, where the kernel ends the process
// directly, once in the decryption pass by a way that hides a named file, where the program's
// handler removes that file first.
TEST_F(InjectedFaults, SignalThatDumpsCoreLeavesNoCoreFile) {
  if (!programRunsNatively()) {
    GTEST_SKIP() << "an emulator writes core files of its own";
  }
  int status = 0;
  std::string pattern = testing::runCommand("cat /proc/sys/kernel/core_pattern", status);
  pattern = pattern.substr(0, pattern.find('\n'));
  if (status != 0 || pattern.empty() || pattern[0] == '|' ||
      pattern.find('/') != std::string::npos) {
    GTEST_SKIP() << "core files go elsewhere than the working folder: core_pattern is " << pattern;
  }
  // A shell that ends itself with the same signal shows whether core files are written at all.
  const std::string unlimited = "ulimit -c unlimited && ";
  testing::runCommand("cd " + testing::shellQuote(folder_.path().string()) + " && " + unlimited +
                          "sh -c 'kill -QUIT $$' 2>/dev/null",
                      status);
  if (listFolder(folder_.path()).size() < 2) {
    GTEST_SKIP() << "a process that dumps core writes no core file here";
  }
  for (const std::string& name : listFolder(folder_.path())) {
    if (name != "report.rcc") {
      std::filesystem::remove(folder_ / name);
    }
  }

  const std::string quit = std::to_string(SIGQUIT);
  if (whyCallsOnTheInputCannotBeTold().empty()) {
    const RunResult validating = runToItsEnd(
        unlimited + underStrace("-P " + input() + " -e trace=read -e inject=read:signal=" + quit +
                                ":when=1"),
        PublishPath::Unnamed);
    EXPECT_EQ(validating.lines, Lines{"Validating hash"});
    EXPECT_EQ(validating.status, 128 + SIGQUIT);
    expectNoClearFile();
  }
  const std::string why = whyPathCannotBeTested(PublishPath::NamedRename);
  if (!why.empty()) {
    GTEST_SKIP() << why;
  }
  const RunResult decrypting =
      runToItsEnd(unlimited + underStrace("-e trace=write -e inject=write:signal=" + quit +
                                          ":when=" + clearFileWrite(2)),
                  PublishPath::NamedRename);
  EXPECT_EQ(decrypting.lines, kDecryptionStarted);
  EXPECT_EQ(decrypting.status, 128 + SIGQUIT);
  expectNoClearFile();
}

}  // namespace
}  // namespace tarvik::e2e
