// Validate mode: every line it prints, each the one message of a result of the layers below. A
// name enters a line only in the form shownName gives it.
#include "app/validate_tool.h"

#include "console/console.h"
#include "console/shown_name.h"
#include "platform/platform.h"
#include "protected/body_check.h"
#include "protected/clear_file.h"

namespace tarvik {
namespace {

using platform::InputFile;
using platform::PendingFile;

void reportReadError(const std::string& inputName) {
  printFailureLine("Error reading input file ", shownName(inputName));
}

void reportClearFileTaken(const std::string& clearName) {
  printFailureLine("Output file ", shownName(clearName), " already exists");
}

void reportWriteError(const std::string& clearName) {
  printFailureLine("Error writing output file ", shownName(clearName));
}

/// Opens the protected file; prints the reason and returns nullptr when it cannot be opened.
std::unique_ptr<InputFile> openProtectedFile(const std::string& inputName) {
  auto input = InputFile::open(inputName);
  if (!input) {
    printFailureLine("Cannot open input file ", shownName(inputName));
  }
  return input;
}

/// Reads the header; prints the reason and returns false unless it is a protected file's.
bool checkProtectedHeader(InputFile& input, const std::string& inputName) {
  switch (readProtectedHeader(input)) {
    case HeaderResult::Valid:
      return true;
    case HeaderResult::NotProtected:
      printFailureLine("Invalid file: not encrypted by Tarvik");
      return false;
    case HeaderResult::ReadError:
      break;
  }
  reportReadError(inputName);
  return false;
}

/// Prints the line for every ending of a body check but `Verified`; true for that one.
bool reportBodyCheck(BodyCheck check, const std::string& inputName, const std::string& clearName) {
  switch (check) {
    case BodyCheck::Verified:
      return true;
    case BodyCheck::ReadError:
      reportReadError(inputName);
      return false;
    case BodyCheck::CryptoFailure:
      printCryptoLibraryFailure();
      return false;
    case BodyCheck::Mismatch:
      printFailureLine("Error: Hash mismatch");
      return false;
    case BodyCheck::WriteFailed:
      break;
  }
  reportWriteError(clearName);
  return false;
}

/// Flushes the verified clear file and gives it its name; prints the reason when either fails.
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
      printFailureLine("Output file ", shownName(clearName),
                       " could not be removed after an error");
      return false;
    case PendingFile::PublishResult::OtherFileSetAside:
      printFailureLine("Output file ", shownName(clearName),
                       " was taken by another file, now named ", shownName(output.setAsideName()));
      return false;
    case PendingFile::PublishResult::TemporaryKept:
      printFailureLine("Temporary file ", shownName(output.setAsideName()),
                       " with clear content could not be removed");
      return false;
    case PendingFile::PublishResult::Failed:
      break;
  }
  reportWriteError(clearName);
  return false;
}

/// Decodes the hash text; prints the reason and returns false when it is refused.
bool decodeHashArgument(std::string_view hashText, ContentHash& hash) {
  switch (decodeHashText(hashText, hash)) {
    case HashTextCheck::Decoded:
      return true;
    case HashTextCheck::WrongLength:
      printFailureLine("Invalid hash value.  Hash value must be 40 or 128 characters");
      return false;
    case HashTextCheck::NotHexadecimal:
      break;
  }
  printFailureLine("Invalid hash value");
  printFailureLine("Hash validation failed");
  return false;
}

}  // namespace

void ValidateTool::reportValidateFailed() const { printFailureLine("Validate processing failed"); }

bool ValidateTool::checkInputFile(const std::string& inputName) const {
  std::string reason;
  switch (checkInputName(inputName, reason)) {
    case NameCheck::Accepted:
      return true;
    case NameCheck::NotProtected:
      printFailureLine("Input File must be of type .rcc");
      return false;
    case NameCheck::ClearNameUncheckable:
      printFailureLine("Cannot check output file ", shownName(clearFileName(inputName)), ": ",
                       reason);
      return false;
    case NameCheck::ClearNameUncreatable:
      printFailureLine("Output file ", shownName(clearFileName(inputName)),
                       " cannot be created: ", reason);
      return false;
    case NameCheck::ClearNameTaken:
      break;
  }
  reportClearFileTaken(clearFileName(inputName));
  return false;
}

bool ValidateTool::validateHash(const std::string& inputName, const ContentHash& hash,
                                des::Engine engine) const {
  const auto input = openProtectedFile(inputName);
  if (!input || !printLine("Validating hash") || !checkProtectedHeader(*input, inputName)) {
    return false;
  }
  const auto digestOnly = [](const unsigned char* /*data*/, std::size_t /*size*/) { return true; };
  return reportBodyCheck(verifyBody(*input, hash, engine, digestOnly), inputName, {}) &&
         printLine("Hash value is correct");
}

bool ValidateTool::decryptFile(const std::string& inputName, const ContentHash& hash,
                               des::Engine engine) const {
  // Checked again: a clear file may have appeared since.
  if (!checkInputFile(inputName)) {
    return false;
  }
  const auto input = openProtectedFile(inputName);
  if (!input) {
    return false;
  }
  const std::string clearName = clearFileName(inputName);
  // Until it is published the clear file has no name, so a failure or a killed run leaves
  // nothing under the clear-file name; on failure the object discards it.
  const auto output = PendingFile::create(clearName);
  if (!output) {
    printFailureLine("Unable to open output file ", shownName(clearName));
    return false;
  }
  // Checked again: the file may have been replaced since it was validated.
  if (!checkProtectedHeader(*input, inputName)) {
    return false;
  }
  // The digest is taken of exactly the bytes written, and checked against the hash once more.
  // A line that is lost ends the run before the clear file gets its name; once it has its name,
  // the file stays even if the last line is lost. The last line is made before the name is
  // given: nothing after that needs memory, which could run out then.
  const auto write = [&output](const unsigned char* data, std::size_t size) {
    return output->write(data, size);
  };
  const std::string shownClearName = shownName(clearName);
  return printLine("Decrypting file ", shownName(inputName)) &&
         reportBodyCheck(verifyBody(*input, hash, engine, write), inputName, clearName) &&
         publishClearFile(*output, clearName) &&
         printLine("Decryption to ", shownClearName, " complete");
}

int runValidateMode(const ValidateTool& tool, const std::string& inputName,
                    std::string_view hashText, std::optional<des::Engine> engine) {
  ContentHash hash;
  if (!tool.checkInputFile(inputName) || !decodeHashArgument(hashText, hash)) {
    tool.reportValidateFailed();
    return kExitFailure;
  }
  const des::Engine chosen = engine ? *engine : des::chooseEngine();
  if (!tool.validateHash(inputName, hash, chosen)) {
    printFailureLine("Hash validation failed");
    tool.reportValidateFailed();
    return kExitFailure;
  }
  if (!tool.decryptFile(inputName, hash, chosen)) {
    printFailureLine("Decryption failed!");
    tool.reportValidateFailed();
    return kExitFailure;
  }
  return printLine("Validate processing completed successfully") ? kExitSuccess : kExitFailure;
}

}  // namespace tarvik
