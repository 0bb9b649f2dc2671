#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/platform.h"
#include "platform/temporary_name.h"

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

std::wstring toWide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// What renames an open file to `finalPath` unless that name exists: through the handle, so that
// no other program can open the file between its flush and its rename. False when the name
// cannot be made a full path.
bool prepareRename(const std::string& finalPath, std::vector<unsigned char>& buffer) {
  char fullPath[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(finalPath.c_str(), sizeof fullPath, fullPath, nullptr);
  if (length == 0 || length >= sizeof fullPath) {
    return false;
  }
  const std::wstring name = toWide(std::string(fullPath, length));
  buffer.assign(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  return true;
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

// Windows ends no process for a failed write: the write itself reports it.
void disableWriteSignals() {}

bool toLocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

bool pathExists(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  // The attributes of a link are its own, so a dangling link counts as well. Anything that is
  // not plainly absent (a name in a folder that cannot be searched, say) counts as present.
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
         error != ERROR_INVALID_NAME && error != ERROR_BAD_PATHNAME &&
         error != ERROR_FILENAME_EXCED_RANGE;
}

// ---------------------------------------------------------------------------------------------

struct InputFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

InputFile::~InputFile() { CloseHandle(handle_->file); }

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
  std::string finalPath;
  std::string tempPath;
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
// another thread. While a temporary file exists (Armed) they mark it for removal first; the
// handles close, and the file goes, when the process ends. Once the file has its name
// (Published) they are ignored: the run ends as the success it is. The lock keeps an event from
// racing the rename that publishes the file.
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
    DeleteFileA(pending.tempPath.c_str());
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
  auto handle = std::make_unique<Handle>();
  handle->finalPath = finalPath;
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<unsigned char, kTemporaryRandomBytes> random{};
    if (!fillRandom(random)) {
      return nullptr;
    }
    const std::string candidate =
        finalPath.substr(0, start) + makeTemporaryName(finalPath.substr(start), random);
    // CREATE_NEW fails on anything that exists, a link included, and never follows one.
    HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      armTemporary(file);  // first: it needs no memory, what follows does
      handle->file = file;
      handle->tempPath = candidate;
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
// cannot be made durable is taken back by removing the file through its handle. Call with the
// lock held.
PendingFile::PublishResult renameDurably(PendingFile::Handle& pending,
                                         std::vector<unsigned char>& rename) {
  if (!renameOpenFile(pending.file, rename)) {
    const DWORD error = GetLastError();
    return isNameTaken(error) ? PendingFile::PublishResult::NameTaken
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
  if (MoveFileExA(pending.tempPath.c_str(), pending.finalPath.c_str(), MOVEFILE_WRITE_THROUGH) !=
      0) {
    disarmTemporary(Temporary::Published);
    return PendingFile::PublishResult::Published;
  }
  const DWORD error = GetLastError();
  DeleteFileA(pending.tempPath.c_str());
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
  if (!prepareRename(pending.finalPath, rename)) {
    return PublishResult::Failed;
  }
  AcquireSRWLockExclusive(&temporaryLock);
  PublishResult result = renameDurably(pending, rename);
  if (result == PublishResult::Failed && pending.file != INVALID_HANDLE_VALUE &&
      isUnsupported(GetLastError())) {
    result = moveDurably(pending);
  }
  ReleaseSRWLockExclusive(&temporaryLock);
  return result;
}

}  // namespace tarvik::platform
