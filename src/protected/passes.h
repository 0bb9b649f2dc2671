#pragma once
// The two passes of validate mode over a protected file. Each decodes the hash text, opens and
// closes the file, and prints its own lines; nothing passes from one to the other.

#include <string>

namespace tarvik {

/// Proves that `hashText` is the digest of the protected file's clear content; writes nothing.
/// True when it is.
bool runValidationPass(const std::string& inputName, const std::string& hashText);

/// Decrypts the protected file into its clear file, checking again everything it depends on,
/// since the files may have changed since the validation pass. True only once the verified
/// clear file carries its name.
bool runDecryptionPass(const std::string& inputName, const std::string& hashText);

}  // namespace tarvik
