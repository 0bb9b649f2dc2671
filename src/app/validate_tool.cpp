#include "app/validate_tool.h"

#include "console/console.h"
#include "cryptogram/cryptogram.h"
#include "protected/clear_file.h"
#include "protected/passes.h"

namespace tarvik {

bool ValidateTool::reportValidateFailed() const {
  printFailureLine("Validate processing failed");
  return false;
}

bool ValidateTool::checkInputFile(const std::string& inputName) const {
  return acceptInputName(inputName);
}

bool ValidateTool::validateHash(const std::string& inputName, const std::string& hashText) const {
  return runValidationPass(inputName, hashText);
}

bool ValidateTool::decryptFile(const std::string& inputName, const std::string& hashText) const {
  return runDecryptionPass(inputName, hashText);
}

bool ValidateTool::decodeHashText(const std::string& hashText, HashBytes& bytes) {
  return tarvik::decodeHashText(hashText, bytes);
}

int ValidateTool::createCryptogram(const std::string& optionText, const std::string& text) const {
  if (optionText.size() < 2) {
    printUsage();
    return kExitUsage;
  }
  const TextEncoding encoding = optionText[1] == 'e' ? TextEncoding::Ebcdic : TextEncoding::Ascii;
  const auto cryptogram = buildCryptogram(text, encoding);
  if (!cryptogram) {
    printCryptoLibraryFailure();
    return kExitFailure;
  }
  return printLine(*cryptogram) ? kExitSuccess : kExitFailure;
}

}  // namespace tarvik
