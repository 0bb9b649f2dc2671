/*
 * Every console line goes through writeLine, which hands it to the registered ConsoleCapture or to
 * standard output and records the first failure in a process-wide flag. Once the flag is set,
 * every later print returns false without writing. Only building or destroying a ConsoleCapture
 * clears the flag. The failure variants take the same path and drop the result.
 */
#include "console/console.h"

#include <initializer_list>
#include <string>

#include "platform/platform.h"

namespace tarvik {
namespace {

bool consoleLost = false;  // sticky: once a line is lost, no later line is written
ConsoleCapture* capture = nullptr;

std::string joinPieces(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (const std::string_view piece : pieces) {
    line += piece;
  }
  return line;
}

bool writeLine(std::initializer_list<std::string_view> pieces) {
  if (consoleLost) {
    return false;
  }
  bool written = false;
  if (capture != nullptr) {
    written = capture->takeLine(joinPieces(pieces));
  } else {
    written = platform::writeStandardOutputLine(pieces);
  }
  // The flag is false on entry here, so this line can only set it, and only on a failed write.
  consoleLost = !written;
  return written;
}

}  // namespace

bool ConsoleCapture::takeLine(std::string_view line) {
  if (linesLeft_ == 0) {
    return false;
  }
  --linesLeft_;
  text_.append(line).append("\n");
  return true;
}

bool printLine(std::string_view text) { return writeLine({text}); }

bool printLine(std::string_view first, std::string_view second) {
  return writeLine({first, second});
}

bool printLine(std::string_view first, std::string_view second, std::string_view third) {
  return writeLine({first, second, third});
}

void printFailureLine(std::string_view text) { writeLine({text}); }

void printFailureLine(std::string_view first, std::string_view second) {
  writeLine({first, second});
}

void printFailureLine(std::string_view first, std::string_view second, std::string_view third) {
  writeLine({first, second, third});
}

void printFailureLine(std::string_view first, std::string_view second, std::string_view third,
                      std::string_view fourth) {
  writeLine({first, second, third, fourth});
}

void printCryptoLibraryFailure() { printFailureLine("Error: cryptographic library failure"); }

bool isConsoleLost() { return consoleLost; }

ConsoleCapture::ConsoleCapture(std::size_t loseFromLine) : linesLeft_(loseFromLine) {
  // Only one capture is held at a time. A second one replaces this one, and destroying either
  // resets the console to standard output.
  capture = this;
  consoleLost = false;
}

ConsoleCapture::~ConsoleCapture() {
  capture = nullptr;
  consoleLost = false;
}

}  // namespace tarvik
