#pragma once
// Every console line of the program goes through here, so that one rule governs lost output: the
// first line that cannot be written in full loses the console for the rest of the run. Callers
// that go on working after a line check its result and stop when it is lost.

#include <string>
#include <string_view>

namespace tarvik {

/// Writes one console line: the pieces in order, a newline, then a flush, so that the output
/// follows the order of the steps even when it is piped. False when the line could not be
/// written, or an earlier one could not: nothing is written once the console is lost.
[[nodiscard]] bool printLine(std::string_view text);
[[nodiscard]] bool printLine(std::string_view first, std::string_view second);
[[nodiscard]] bool printLine(std::string_view first, std::string_view second,
                             std::string_view third);

/// Writes one console line on a path that fails whatever happens to the line: its loss changes
/// nothing but the lost-console state.
void printFailureLine(std::string_view text);
void printFailureLine(std::string_view first, std::string_view second);
void printFailureLine(std::string_view first, std::string_view second, std::string_view third);
void printFailureLine(std::string_view first, std::string_view second, std::string_view third,
                      std::string_view fourth);

/// The line for a failure of the crypto library, the same in every mode.
void printCryptoLibraryFailure();

/// True once a console line could not be written in full.
[[nodiscard]] bool isConsoleLost();

/// While it lives, console lines go into `text()` instead of standard output, and the console
/// starts anew (not lost). `loseFromLine` makes that line (counted from 0) and every later one
/// fail as a broken output would. For tests, which drive whole operations through it.
class ConsoleCapture {
public:
  explicit ConsoleCapture(std::size_t loseFromLine = static_cast<std::size_t>(-1));
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  /// Every line written so far, each followed by a newline.
  const std::string& text() const { return text_; }

  /// The console's side: keeps `line`, or returns false when it is to be lost.
  [[nodiscard]] bool takeLine(std::string_view line);

private:
  std::string text_;
  std::size_t linesLeft_;
};

}  // namespace tarvik
