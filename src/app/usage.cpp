#include <string>
#include <string_view>

#include "app/validate_tool.h"
#include "app/version.h"
#include "console/console.h"

namespace tarvik {
namespace {

// What the program prints for "password" with "-a" and with "-e". Held as text so that the usage
// text never depends on the cryptogram code; tests compare them with the program's own output.
constexpr const char* kAsciiExampleCryptogram = "U/lsH4q3r8aKRsg6e7ARwA==";
constexpr const char* kEbcdicExampleCryptogram = "ZsjSmy1AcFkpV44x8WeNRA==";

}  // namespace

void ValidateTool::printUsage() const {
  const std::string versionLine = std::string("TarvikValidate - version ") + kVersion;
  const std::string asciiExample =
      std::string("produces base64 encoded cryptogram: ") + kAsciiExampleCryptogram;
  const std::string ebcdicExample =
      std::string("produces base64 encoded cryptogram: ") + kEbcdicExampleCryptogram;
  const std::string_view lines[] = {
      versionLine,
      "",
      "Usage 1: decrypt and validate file",
      "TarvikValidate input_file_name hash",
      "Hash value is 128 characters or 40 characters",
      "",
      "Usage 2: create cryptogram for ascii systems (windows, unix)",
      "TarvikValidate -ascii StringToEncrypt",
      "TarvikValidate -a StringToEncrypt",
      "example: TarvikValidate -a password",
      asciiExample,
      "",
      "Usage 3: create cryptogram for ebcdic systems (IBM mainframe)",
      "TarvikValidate -ebcdic StringToEncrypt",
      "TarvikValidate -e StringToEncrypt",
      "example: TarvikValidate -e password ",
      ebcdicExample,
  };
  // The first lost line ends the text: nothing after it could reach the reader either.
  for (const std::string_view line : lines) {
    if (!printLine(line)) {
      return;
    }
  }
}

}  // namespace tarvik
