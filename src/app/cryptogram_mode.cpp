/*
 * Builds the text's cryptogram, prints it as one line, and reports a failed build as a
 * crypto-library failure.
 */
#include "app/validate_tool.h"
#include "console/console.h"
#include "cryptogram/cryptogram.h"

namespace tarvik {

int ValidateTool::createCryptogram(const std::string& optionText, std::string_view text) const {
  // Of the four cryptogram options, only -e and -ebcdic have 'e' second.
  const bool ebcdic = optionText.size() >= 2 && optionText[1] == 'e';
  const auto cryptogram =
      buildCryptogram(text, ebcdic ? TextEncoding::Ebcdic : TextEncoding::Ascii);
  if (!cryptogram) {
    printCryptoLibraryFailure();
    return kExitFailure;
  }
  return printLine(*cryptogram) ? kExitSuccess : kExitFailure;
}

}  // namespace tarvik
