/*
 * Validates the hash without writing anything. The clear content is decrypted and digested but
 * written nowhere, and the run succeeds only when the digest matches and both console lines are
 * printed.
 */
#include "app/console.h"
#include "app/validate_tool.h"
#include "protected/pass.h"

namespace tarvik {

bool ValidateTool::validateHash(const std::string& inputName, const std::string& hashText) const {
  HashBytes hash;
  const auto input = openProtectedFile(inputName, hashText, hash);
  if (!input || !printLine("Validating hash") || !checkProtectedHeader(*input, inputName)) {
    return false;
  }
  const auto digestOnly = [](const unsigned char* /*data*/, std::size_t /*size*/) { return true; };
  return verifyBody(*input, inputName, hashText, hash, digestOnly) == BodyCheck::Verified &&
         printLine("Hash value is correct");
}

}  // namespace tarvik
