#include "console/console.h"
#include "protected/clear_file.h"
#include "protected/pass.h"
#include "protected/passes.h"

namespace tarvik {
namespace {

using platform::PendingFile;

void reportWriteError(const std::string& clearName) {
  printFailureLine("Error writing output file ", clearName);
}

// Decrypts the body into `output`, digesting exactly the bytes written, and checks that digest
// against the hash once more: the protected file may have changed since it was validated.
bool writeVerifiedBody(platform::InputFile& input, const std::string& inputName,
                       const std::string& hashText, const HashBytes& hash, PendingFile& output,
                       const std::string& clearName) {
  const BodyCheck check = verifyBody(
      input, inputName, hashText, hash,
      [&output](const unsigned char* data, std::size_t size) { return output.write(data, size); });
  if (check == BodyCheck::ConsumerStopped) {
    reportWriteError(clearName);
  }
  return check == BodyCheck::Verified;
}

bool publishClearFile(PendingFile& output, const std::string& clearName) {
  if (!output.commit()) {
    reportWriteError(clearName);
    return false;
  }
  switch (output.publish()) {
    case PendingFile::PublishResult::Published:
      return true;
    case PendingFile::PublishResult::NameTaken:
      reportClearFileTaken(clearName);
      return false;
    case PendingFile::PublishResult::FailedNameKept:
      printFailureLine("Output file ", clearName, " could not be removed after an error");
      return false;
    case PendingFile::PublishResult::Failed:
      break;
  }
  reportWriteError(clearName);
  return false;
}

}  // namespace

bool runDecryptionPass(const std::string& inputName, const std::string& hashText) {
  // Checked again: a name without the suffix would have the protected file itself as its
  // clear-file name, and a clear file may have appeared since.
  if (!acceptInputName(inputName)) {
    return false;
  }
  HashBytes hash;
  const auto input = openProtectedFile(inputName, hashText, hash);
  if (!input) {
    return false;
  }
  const std::string clearName = clearFileName(inputName);
  // Until it is published the clear file has no name, so a failure or a killed run leaves
  // nothing under the clear-file name; on failure the object discards it.
  const auto output = PendingFile::create(clearName);
  if (!output) {
    printFailureLine("Unable to open output file ", clearName);
    return false;
  }
  // Checked again: the file may have been replaced since it was validated.
  if (!checkProtectedHeader(*input, inputName)) {
    return false;
  }
  // A line that is lost ends the run before the clear file gets its name; once it has its name,
  // the file stays even if the last line is lost.
  return printLine("Decrypting file ", inputName) &&
         writeVerifiedBody(*input, inputName, hashText, hash, *output, clearName) &&
         publishClearFile(*output, clearName) &&
         printLine("Decryption to ", clearName, " complete");
}

}  // namespace tarvik
