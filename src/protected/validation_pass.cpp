/*
 * Runs the first pass of validate mode: it decodes the hash, opens the file, checks its magic and
 * digests the decrypted body, discarding the clear bytes. It returns true only when the digest
 * matches and every line has been printed.
 */
#include "console/console.h"
#include "protected/pass.h"
#include "protected/passes.h"

namespace tarvik {

bool runValidationPass(const std::string& inputName, const std::string& hashText) {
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
