// Names reach Windows as UTF-16, through the wide calls ("W") and the command line as Windows
// keeps it, never through the ANSI calls and argv: those turn every character outside the
// system's code page into '?' or a look-alike (which may name another file) and stop at 260
// characters. An application manifest that makes UTF-8 the process's code page was the other
// way; it works only from Windows 10 version 1903 on, still turns an unpaired surrogate into a
// replacement character, and leaves paths of more than 260 characters to a system setting. The
// wide calls with extended-length paths ("\\?\") need neither a version nor a setting, and
// Wine runs them as Windows does. Inside the program names stay UTF-8, as on Linux; they become
// UTF-16 at each call here.

#include <windows.h>

#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/extended_path.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "platform/unicode_text.h"

namespace tarvik::platform {
namespace {

// The largest single read or write that a DWORD count can describe, kept well below it.
constexpr std::size_t kMaxTransfer = 1U << 30U;

DWORD toTransferSize(std::size_t size) {
  return static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
}

bool hasDrivePrefix(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Where the last part of `path` starts: after its last separator or its drive ("C:name").
std::size_t nameStart(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  if (separator != std::string::npos) {
    return separator + 1;
  }
  return hasDrivePrefix(path) ? 2 : 0;
}

// A colon anywhere but after the drive letter names a stream inside a file; writing one would
// create that file as well.
bool namesAStream(const std::string& path) {
  return path.find(':', hasDrivePrefix(path) ? 2 : 0) != std::string::npos;
}

// The form in which `path` goes to the system: UTF-16, made a full path as Windows itself makes
// one (separators, "." and "..", a drive's current folder, trailing dots and spaces), then in
// the extended-length form. Nothing when `path` is empty, holds a NUL (which would end the name
// early) or is not UTF-8: such a name must reach no file at all.
std::optional<std::wstring> toSystemPath(const std::string& path) {
  const auto utf16 = utf8ToUtf16(path);
  if (!utf16 || utf16->empty() || utf16->find(u'\0') != std::u16string::npos) {
    return std::nullopt;
  }
  const std::wstring name(utf16->begin(), utf16->end());  // the same units
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring fullPath(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, fullPath.data(), nullptr);
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  fullPath.resize(length);
  const std::u16string extended =
      toExtendedLengthPath(std::u16string(fullPath.begin(), fullPath.end()));
  return std::wstring(extended.begin(), extended.end());
}

// What renames an open file to `name` (a system path) unless that name exists: through the handle,
// so that no other program can open the file between its flush and its rename.
void prepareRename(const std::wstring& name, std::vector<unsigned char>& buffer) {
  // The structure's own character is the name's terminating NUL.
  buffer.assign(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
}

bool renameOpenFile(HANDLE file, std::vector<unsigned char>& rename) {
  return SetFileInformationByHandle(file, FileRenameInfo, rename.data(),
                                    static_cast<DWORD>(rename.size())) != 0;
}

// Random bytes from the system.
bool fillRandom(std::array<unsigned char, kTemporaryRandomBytes>& bytes) {
  return BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool isUnsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION;
}

bool isNameTaken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

}  // namespace

std::vector<std::string> readArguments(int /*argc*/, const char* const* /*argv*/) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) {
    // Its only failure is memory that runs out, taken as any allocation's. argv is no fallback:
    // it may name other files.
    const std::new_handler outOfMemory = std::get_new_handler();
    if (outOfMemory != nullptr) {
      outOfMemory();
    }
    throw std::bad_alloc();
  }
  std::vector<std::string> converted;
  converted.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    wchar_t* argument = arguments[index];
    const std::size_t length = std::wcslen(argument);
    std::u16string units(argument, argument + length);
    converted.push_back(utf16ToUtf8(units));
    wipeBytes(units.data(), units.size() * sizeof(char16_t));
    wipeBytes(argument, length * sizeof(wchar_t));
  }
  static_cast<void>(LocalFree(arguments));
  return converted;
}

namespace {

// Overwrites `line`, a command line as Windows keeps it, after argument 0, which ends as
// Windows reads it: a quoted name at the next quote, any other at the first space or tab.
template <typename Char>
void hideAfterProgramName(Char* line) {
  if (line == nullptr) {
    return;
  }
  std::size_t end = 0;
  if (line[0] == Char('"')) {
    do {
      ++end;
    } while (line[end] != Char('\0') && line[end] != Char('"'));
    if (line[end] == Char('"')) {
      ++end;
    }
  } else {
    while (line[end] != Char('\0') && line[end] != Char(' ') && line[end] != Char('\t')) {
      ++end;
    }
  }
  std::size_t length = end;
  while (line[length] != Char('\0')) {
    ++length;
  }
  wipeBytes(line + end, (length - end) * sizeof(Char));
}

}  // namespace

// Other processes read the command line from the process's parameters, the very buffer that
// GetCommandLineW returns; GetCommandLineA returns a copy of it, and the C runtime made `argv`.
// Copies that the C runtime keeps for itself (_acmdln) are out of reach.
void hideArguments(int argc, char** argv) {
  hideAfterProgramName(GetCommandLineW());
  hideAfterProgramName(GetCommandLineA());
  for (int index = 1; index < argc; ++index) {
    wipeBytes(argv[index], std::strlen(argv[index]));
  }
}

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER runtimeFilter = nullptr;

// The last filter an exception meets before Windows Error Reporting: a process that it ends
// takes no dump with it. The C runtime's filter, which it replaced, decides first: it resumes a
// C++ exception that nothing catches, so that std::terminate ends the process as ever. Should
// the process not end here, the exception goes on to the system.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS* exception) {
  if (runtimeFilter != nullptr && runtimeFilter(exception) == EXCEPTION_CONTINUE_EXECUTION) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  discardPendingFiles();
  wipeCommandLine();
  if (TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode) == 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void disableCoreDumps() { runtimeFilter = SetUnhandledExceptionFilter(endWithoutDump); }

bool standardOutputIsConsoleWindow() {
  static const bool console = [] {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }();
  return console;
}

// The console takes UTF-16 whatever its code page; changing that code page instead would change
// it for every program of the console window, and for the rest of the window's life.
bool writeConsoleWindowLine(std::string_view line) {
  std::wstring text;
  if (!line.empty()) {
    // Shown only, never used as a name: a byte that is not UTF-8 shows as U+FFFD.
    const int size = static_cast<int>(line.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, line.data(), size, nullptr, 0);
    if (wideSize <= 0) {
      return false;
    }
    text.resize(static_cast<std::size_t>(wideSize));
    if (MultiByteToWideChar(CP_UTF8, 0, line.data(), size, text.data(), wideSize) != wideSize) {
      return false;
    }
  }
  text += L"\r\n";
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (WriteConsoleW(console, text.data() + done, toTransferSize(text.size() - done), &written,
                      nullptr) == 0 ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Windows ends no process for a failed write: the write itself reports it.
void disableWriteSignals() {}

bool hasVectorUnit128() { return true; }  // SSE2 is part of x86-64

bool toLocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

namespace {

// The system's words for `error`, in the user's language, without the full stop and line end
// that end them.
std::string describeError(DWORD error) {
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  if (length == 0 || words == nullptr) {
    return "system error " + std::to_string(error);
  }
  std::u16string text(words, words + length);
  static_cast<void>(LocalFree(words));
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.' ||
                           text.back() == u' ')) {
    text.pop_back();
  }
  return utf16ToUtf8(text);
}

}  // namespace

PathState lookUpPath(const std::string& path, std::string& reason) {
  // A name that cannot become a system path can be neither taken nor written.
  const auto systemPath = toSystemPath(path);
  if (!systemPath) {
    return PathState::Absent;
  }
  // The attributes of a link are its own, so a dangling link counts as well.
  if (GetFileAttributesW(systemPath->c_str()) != INVALID_FILE_ATTRIBUTES) {
    return PathState::Taken;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
      error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
      error == ERROR_FILENAME_EXCED_RANGE) {
    return PathState::Absent;
  }
  reason = describeError(error);
  return PathState::Unknown;
}

// ---------------------------------------------------------------------------------------------

struct InputFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

InputFile::~InputFile() { CloseHandle(handle_->file); }

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  const auto systemPath = toSystemPath(path);
  if (!systemPath) {
    return nullptr;
  }
  HANDLE file =
      CreateFileW(systemPath->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  // Decided on the open handle: pipes and character devices (a console, NUL) would block the run
  // or never end. Folders do not open as files at all.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{file})));
}

bool InputFile::readFully(unsigned char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  while (count < size) {
    DWORD got = 0;
    if (ReadFile(handle_->file, buffer + count, toTransferSize(size - count), &got, nullptr) == 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    count += got;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

// A file with a unique name beside the final one, open for writing and for its own rename and
// removal, and shared with no one; removed unless it got the final name.
struct PendingFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring finalPath;  // both as the system takes them
  std::wstring tempPath;
};

namespace {

// Marks the file behind `file` for removal when its last handle closes; through the handle, so
// that it is this very file whatever has happened to its name.
bool markForRemoval(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

// The console's control events (Ctrl+C, Ctrl+Break, closing the window) end the process from
// another thread. While a temporary file exists (Armed) they mark it for removal and wipe the
// copy of the command line first; the handles close, and the file goes, when the process ends.
// Once the file has its name (Published) they are ignored: the run ends as the success it is.
// The lock keeps an event from racing the rename that publishes the file.
enum class Temporary { None, Armed, Published };
SRWLOCK temporaryLock = SRWLOCK_INIT;
Temporary temporaryState = Temporary::None;
HANDLE armedTemporary = INVALID_HANDLE_VALUE;

// Call with the lock held.
void discardArmedTemporary() {
  if (temporaryState == Temporary::Armed) {
    markForRemoval(armedTemporary);
    temporaryState = Temporary::None;
  }
}

BOOL WINAPI handleControlEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&temporaryLock);
  discardArmedTemporary();
  const bool published = temporaryState == Temporary::Published;
  ReleaseSRWLockExclusive(&temporaryLock);
  if (!published) {
    // The run ends with this event. The main thread, which goes on until then, uses only the
    // input name by now, for its lines: at worst one of them shows the name wiped.
    wipeCommandLine();
  }
  return published ? TRUE : FALSE;  // FALSE: the next handler, in the end the system's, ends it
}

void armTemporary(HANDLE file) {
  AcquireSRWLockExclusive(&temporaryLock);
  armedTemporary = file;
  temporaryState = Temporary::Armed;
  ReleaseSRWLockExclusive(&temporaryLock);
  // Registered anew, so that it comes before every handler registered since.
  SetConsoleCtrlHandler(handleControlEvent, FALSE);
  SetConsoleCtrlHandler(handleControlEvent, TRUE);
}

// Call with the lock held.
void disarmTemporary(Temporary next) {
  temporaryState = next;
  armedTemporary = INVALID_HANDLE_VALUE;
  if (next == Temporary::None) {
    SetConsoleCtrlHandler(handleControlEvent, FALSE);
  }
}

}  // namespace

void discardPendingFiles() {
  if (TryAcquireSRWLockExclusive(&temporaryLock) == 0) {
    return;  // a control event is discarding it already
  }
  discardArmedTemporary();
  ReleaseSRWLockExclusive(&temporaryLock);
}

namespace {

bool pendingFileExists = false;  // one pending file a process: see `PendingFile::create`

}  // namespace

PendingFile::PendingFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {
  pendingFileExists = true;
}

PendingFile::~PendingFile() {
  pendingFileExists = false;
  Handle& pending = *handle_;
  if (pending.file == INVALID_HANDLE_VALUE) {
    return;
  }
  AcquireSRWLockExclusive(&temporaryLock);
  if (temporaryState == Temporary::Armed && armedTemporary == pending.file) {
    disarmTemporary(Temporary::None);
  }
  ReleaseSRWLockExclusive(&temporaryLock);
  const bool marked = markForRemoval(pending.file);
  CloseHandle(pending.file);
  if (!marked) {
    DeleteFileW(pending.tempPath.c_str());
  }
}

std::unique_ptr<PendingFile> PendingFile::create(const std::string& finalPath) {
  if (pendingFileExists) {
    return nullptr;
  }
  const std::size_t start = nameStart(finalPath);
  if (start == finalPath.size() || namesAStream(finalPath)) {
    return nullptr;  // no name at all, a name that ends in a folder separator, or a stream
  }
  const auto systemFinalPath = toSystemPath(finalPath);
  if (!systemFinalPath) {
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->finalPath = *systemFinalPath;
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<unsigned char, kTemporaryRandomBytes> random{};
    if (!fillRandom(random)) {
      return nullptr;
    }
    auto candidate = toSystemPath(finalPath.substr(0, start) +
                                  makeTemporaryName(finalPath.substr(start), random));
    if (!candidate) {
      return nullptr;
    }
    // CREATE_NEW fails on anything that exists, a link included, and never follows one.
    HANDLE file = CreateFileW(candidate->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      armTemporary(file);  // first: it needs no memory, what follows does
      handle->file = file;
      handle->tempPath = std::move(*candidate);
      return std::unique_ptr<PendingFile>(new PendingFile(std::move(handle)));
    }
    if (!isNameTaken(GetLastError())) {
      return nullptr;
    }
  }
  return nullptr;
}

bool PendingFile::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (WriteFile(handle_->file, data, toTransferSize(size), &written, nullptr) == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool PendingFile::commit() { return FlushFileBuffers(handle_->file) != 0; }

namespace {

// Through the handle, then a flush, which makes the new name durable with the file; a name that
// cannot be made durable is taken back by removing the file through its handle. `renameError` is
// the rename's own error, or 0 once the rename has been done. Call with the lock held.
PendingFile::PublishResult renameDurably(PendingFile::Handle& pending,
                                         std::vector<unsigned char>& rename, DWORD& renameError) {
  renameError = 0;
  if (!renameOpenFile(pending.file, rename)) {
    renameError = GetLastError();
    return isNameTaken(renameError) ? PendingFile::PublishResult::NameTaken
                                    : PendingFile::PublishResult::Failed;
  }
  const bool flushed = FlushFileBuffers(pending.file) != 0;
  const bool removed = !flushed && markForRemoval(pending.file);
  disarmTemporary(flushed ? Temporary::Published : Temporary::None);
  CloseHandle(pending.file);
  pending.file = INVALID_HANDLE_VALUE;
  if (flushed) {
    return PendingFile::PublishResult::Published;
  }
  return removed ? PendingFile::PublishResult::Failed : PendingFile::PublishResult::FailedNameKept;
}

// Where the file system cannot rename through a handle: a move that fails on any name that
// exists and returns only once the new name is on disk. The file is closed first, since it is
// shared with no one. Call with the lock held.
PendingFile::PublishResult moveDurably(PendingFile::Handle& pending) {
  CloseHandle(pending.file);
  pending.file = INVALID_HANDLE_VALUE;
  if (MoveFileExW(pending.tempPath.c_str(), pending.finalPath.c_str(), MOVEFILE_WRITE_THROUGH) !=
      0) {
    disarmTemporary(Temporary::Published);
    return PendingFile::PublishResult::Published;
  }
  const DWORD error = GetLastError();
  DeleteFileW(pending.tempPath.c_str());
  disarmTemporary(Temporary::None);
  return isNameTaken(error) ? PendingFile::PublishResult::NameTaken
                            : PendingFile::PublishResult::Failed;
}

}  // namespace

PendingFile::PublishResult PendingFile::publish() {
  Handle& pending = *handle_;
  // Prepared before the lock is taken: it needs memory, and memory that runs out ends the run
  // through discardPendingFiles, which takes the lock too.
  std::vector<unsigned char> rename;
  prepareRename(pending.finalPath, rename);
  AcquireSRWLockExclusive(&temporaryLock);
  DWORD renameError = 0;
  PublishResult result = renameDurably(pending, rename, renameError);
  if (result == PublishResult::Failed && pending.file != INVALID_HANDLE_VALUE &&
      isUnsupported(renameError)) {
    result = moveDurably(pending);
  }
  ReleaseSRWLockExclusive(&temporaryLock);
  return result;
}

// A name is taken back through the file's own handle, and no other program can rename onto the
// name of a file held open without sharing: no other file is ever set aside.
std::string PendingFile::setAsideName() const { return {}; }

}  // namespace tarvik::platform
