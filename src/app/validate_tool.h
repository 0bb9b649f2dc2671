#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "des/engine.h"
#include "protected/hash_text.h"

namespace tarvik {

/// Exit statuses of a run: success, the usage text, and a job that failed.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;

/// The operations of the program's two modes. It holds no state: every operation receives what it
/// needs, opens and closes its own files, prints its own console lines (each result of the layers
/// below becomes exactly one line here) and reports through its result alone.
class ValidateTool {
public:
  /// Local date and time as "YYYY-MM-DD hh:mm:ss" (19 characters).
  [[nodiscard]] std::string currentTimestamp() const;
  void printUsage() const;
  /// Prints the failure line of validate mode.
  void reportValidateFailed() const;

  /// True when `inputName` ends in ".rcc" and nothing at all stands at its clear-file name.
  [[nodiscard]] bool checkInputFile(const std::string& inputName) const;
  /// Proves that `hash` is the digest of the protected file's clear content, decrypting on
  /// `engine`; writes nothing.
  [[nodiscard]] bool validateHash(const std::string& inputName, const ContentHash& hash,
                                  des::Engine engine) const;
  /// Decrypts the protected file into its clear file on `engine`, checking again everything it
  /// depends on, since the files may have changed since the validation pass. True only once the
  /// verified clear file carries its name.
  [[nodiscard]] bool decryptFile(const std::string& inputName, const ContentHash& hash,
                                 des::Engine engine) const;

  /// Prints the Base64 cryptogram of the first 16 bytes of `text`, translated to EBCDIC first
  /// when the option's second character is 'e'. Returns the exit status. The text, which may be
  /// a secret, is taken where the caller holds it: no copy of it is made.
  [[nodiscard]] int createCryptogram(const std::string& optionText, std::string_view text) const;
};

/// Validate mode, step by step, with its summary line; the first failure ends it. Decrypts on
/// `engine`, or on the engine `des::chooseEngine` picks when there is none. Returns the exit
/// status.
[[nodiscard]] int runValidateMode(const ValidateTool& tool, const std::string& inputName,
                                  std::string_view hashText, std::optional<des::Engine> engine);

/// Sets up what the whole process shares, before the first run: no image of its memory reaches
/// the disk, memory that runs out ends the run at once, and a failed write of the output shows as
/// a failed write.
void prepareProcess();

/// Runs the whole program on the process's own command line, read whole (on Windows argv holds
/// only what the system's code page can hold), and returns the exit status. The arguments, the
/// hash text among them, are copied once (see platform::CommandLine): the copy is wiped on every
/// ending of the run that the program sees, and the process's own command line is overwritten
/// after argument 0 once the copy is made.
[[nodiscard]] int runCommandLine(int argc, char** argv);

/// Runs the whole program on the command line `arguments` (argument 0 included) and returns the
/// exit status. Validate mode decrypts on `engine`, or, when there is none, on the engine the run
/// chooses for itself.
[[nodiscard]] int runTarvikValidate(int argumentCount, const char* const* arguments,
                                    std::optional<des::Engine> engine);

}  // namespace tarvik
