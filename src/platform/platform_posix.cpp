#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/command_line.h"
#include "platform/kernel_file_systems.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"

namespace tarvik::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // as "wb" would create it; the umask applies

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void disableCoreDumps() {
  // Neither can fail: 0 is a value PR_SET_DUMPABLE takes, and a limit may always be lowered.
  static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
  const struct rlimit none {};
  static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
}

void disableWriteSignals() {
  // Both are then reported by the write that caused them (EPIPE, EFBIG).
  (void)std::signal(SIGPIPE, SIG_IGN);  // cannot fail for a valid signal number
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

bool hasVectorUnit128() {
#if defined(__s390x__)
  return (::getauxval(AT_HWCAP) & HWCAP_S390_VXRS) != 0;
#else
  return true;
#endif
}

bool toLocalTime(std::time_t time, std::tm& local) {
  return ::localtime_r(&time, &local) != nullptr;
}

PathState lookUpPath(const std::string& path, std::string& reason) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    return PathState::Taken;
  }
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
    return PathState::Absent;
  }
  // The program never sets a locale, so the words are the C library's English ones.
  std::array<char, 256> words{};
  reason = ::strerror_r(error, words.data(), words.size());
  return PathState::Unknown;
}

// ---------------------------------------------------------------------------------------------

struct InputFile::Handle {
  int fd = -1;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

InputFile::~InputFile() { ::close(handle_->fd); }

namespace {

// Decided on the open file, like its kind: see kernel_file_systems.h.
bool isOnKernelFileSystem(int fd) {
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) != 0) {
    return true;  // a file whose file system cannot be told is not taken either
  }
  return isKernelFileSystem(static_cast<std::uint32_t>(fileSystem.f_type));
}

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || isOnKernelFileSystem(fd) ||
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{fd})));
}

bool InputFile::readFully(unsigned char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  while (count < size) {
    const ssize_t got = ::read(handle_->fd, buffer + count, size - count);
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    count += static_cast<std::size_t>(got);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The hidden temporary file and the signals that end a run.
//
// While a named temporary file exists, the signals that end a process remove it first and wipe
// the copy of the command line, then end the process as they would have. What the handler needs
// is prepared before the file exists, and every change of it happens with those signals held
// back, so a signal never finds it half-made. One slot suffices: a run writes one clear file.

namespace {

struct TemporarySlot {
  volatile std::sig_atomic_t armed = 0;
  int folderFd = -1;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[NAME_MAX + 1] = {};
};

TemporarySlot temporarySlot;

// The signals whose default action ends the process and that can be caught, the real-time ones
// besides; SIGPIPE and SIGXFSZ are ignored during a run.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <typename Visit>
void forEachEndingSignal(Visit visit) {
  for (const int signal : kEndingSignals) {
    visit(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    visit(signal);
  }
}

// The C library keeps the kernel's first real-time signals below SIGRTMIN for its threads (glibc:
// 32 to cancel a thread and 33 to change the ids of every thread); its sigaction, sigaddset and
// sigprocmask refuse them, yet by default each ends the process like any other. The system calls
// themselves take them, and taking them is sound here because nothing in the process uses what
// the library keeps them for: the program runs one thread (neither it nor OpenSSL as it uses it
// starts one), cancels none, changes no user or group id, and uses no timer that notifies by
// thread. Whatever starts to need one of those must give these signals back to the library (a
// test fails once the program imports such a call).
constexpr int kFirstKernelRealTimeSignal = 32;

template <typename Visit>
void forEachLibrarySignal(Visit visit) {
  for (int signal = kFirstKernelRealTimeSignal; signal < SIGRTMIN; ++signal) {
    visit(signal);
  }
}

bool isLibrarySignal(int signal) {
  return signal >= kFirstKernelRealTimeSignal && signal < SIGRTMIN;
}

// The kernel's signal set (64 signals on every Linux this is built for), and its action for a
// signal, which starts with the handler; the rest is only ever copied.
constexpr int kKernelSignals = 64;
static_assert(NSIG - 1 == kKernelSignals, "the kernel's signal set has 64 signals");
constexpr int kBitsPerWord = CHAR_BIT * sizeof(unsigned long);

struct KernelSignalSet {
  unsigned long words[kKernelSignals / kBitsPerWord] = {};
};

struct KernelAction {
  void (*handler)(int) = nullptr;
  unsigned long rest[7] = {};  // more than any architecture's flags, restorer and mask take
};

void addSignal(KernelSignalSet& set, int signal) {
  const int bit = signal - 1;
  set.words[bit / kBitsPerWord] |= 1UL << static_cast<unsigned>(bit % kBitsPerWord);
}

bool changeKernelMask(int how, const KernelSignalSet* set, KernelSignalSet* previous) {
  return ::syscall(SYS_rt_sigprocmask, how, set, previous, sizeof(KernelSignalSet)) == 0;
}

bool changeKernelAction(int signal, const KernelAction* action, KernelAction* previous) {
  return ::syscall(SYS_rt_sigaction, signal, action, previous, sizeof(KernelSignalSet)) == 0;
}

struct sigaction savedActions[NSIG];
KernelAction savedLibraryActions[NSIG];
bool installed[NSIG] = {};

void restoreAction(int signal) {
  if (isLibrarySignal(signal)) {
    static_cast<void>(changeKernelAction(signal, &savedLibraryActions[signal], nullptr));
  } else {
    static_cast<void>(::sigaction(signal, &savedActions[signal], nullptr));
  }
}

void discardAndEnd(int signal) {
  discardPendingFiles();
  wipeCommandLine();
  // With its earlier action back (in the end, the default one), the signal sent again ends the
  // process as it would have without this handler, once the handler returns. Neither call can
  // fail for a signal that had this handler, and a handler has no one to report to. (The
  // library's raise refuses the signals it keeps; kill takes every signal.)
  restoreAction(signal);
  static_cast<void>(::kill(::getpid(), signal));
}

KernelSignalSet endingSignalSet() {
  KernelSignalSet set;
  forEachEndingSignal([&set](int signal) { addSignal(set, signal); });
  forEachLibrarySignal([&set](int signal) { addSignal(set, signal); });
  return set;
}

// Holds the ending signals back while it lives; they arrive when it goes, unless it is told to
// hold them for the rest of the run.
class EndingSignalsHeld {
public:
  EndingSignalsHeld() {
    const KernelSignalSet set = endingSignalSet();
    held_ = changeKernelMask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsHeld() {
    if (held_ && !forRestOfRun_) {
      changeKernelMask(SIG_SETMASK, &previous_, nullptr);
    }
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  bool held() const { return held_; }
  void holdForRestOfRun() { forRestOfRun_ = true; }

private:
  KernelSignalSet previous_{};
  bool held_ = false;
  bool forRestOfRun_ = false;
};

// The library's signals get the very action that the library made of the handler for another
// signal (its flags and, where the architecture needs one, its way back from the handler), read
// back from the kernel.
void installLibrarySignalHandlers() {
  int model = 0;
  forEachEndingSignal([&model](int signal) {
    if (model == 0 && installed[signal]) {
      model = signal;
    }
  });
  KernelAction action;
  if (model == 0 || !changeKernelAction(model, nullptr, &action)) {
    return;
  }
  forEachLibrarySignal([&action](int signal) {
    installed[signal] = changeKernelAction(signal, nullptr, &savedLibraryActions[signal]) &&
                        savedLibraryActions[signal].handler != SIG_IGN &&
                        changeKernelAction(signal, &action, nullptr);
  });
}

// A signal that the caller ignores (nohup, a background job) stays ignored.
void installDiscardHandlers() {
  struct sigaction action {};
  action.sa_handler = discardAndEnd;
  ::sigemptyset(&action.sa_mask);
  forEachEndingSignal([&action](int signal) {
    installed[signal] = ::sigaction(signal, nullptr, &savedActions[signal]) == 0 &&
                        savedActions[signal].sa_handler != SIG_IGN &&
                        ::sigaction(signal, &action, nullptr) == 0;
  });
  installLibrarySignalHandlers();
}

void restoreSignalHandlers() {
  const auto restore = [](int signal) {
    if (installed[signal]) {
      restoreAction(signal);
      installed[signal] = false;
    }
  };
  forEachEndingSignal(restore);
  forEachLibrarySignal(restore);
}

// Call with the ending signals held.
void armTemporarySlot(int folderFd, int fd, const struct stat& identity, const std::string& name) {
  temporarySlot.folderFd = folderFd;
  temporarySlot.fd = fd;
  temporarySlot.device = identity.st_dev;
  temporarySlot.inode = identity.st_ino;
  std::memcpy(temporarySlot.name, name.c_str(), name.size() + 1);
  temporarySlot.armed = 1;
  installDiscardHandlers();
}

// Call with the ending signals held, once the temporary name is gone.
void disarmTemporarySlot() {
  temporarySlot.armed = 0;
  restoreSignalHandlers();
}

// Random bytes from the kernel, without waiting for them.
bool fillRandom(std::array<unsigned char, kTemporaryRandomBytes>& bytes) {
  return ::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) ==
         static_cast<ssize_t>(bytes.size());
}

// A name of the clear file that cannot be removed (an I/O error, or a folder that takes new names
// but removes none) must not keep the clear content: the file is emptied through the open file
// instead, and the emptying made durable. Nothing more can be done where that fails too.
void emptyOpenFile(int fd) {
  if (::ftruncate(fd, 0) == 0) {
    static_cast<void>(::fsync(fd));
  }
}

}  // namespace

// For a run that ends at once, possibly in a signal handler: no memory, no second name, so the
// hidden name is looked at just before its removal, and another file that has taken it is left.
void discardPendingFiles() {
  if (temporarySlot.armed != 0) {
    struct stat status {};
    if (::fstatat(temporarySlot.folderFd, temporarySlot.name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        status.st_dev != temporarySlot.device || status.st_ino != temporarySlot.inode ||
        ::unlinkat(temporarySlot.folderFd, temporarySlot.name, 0) != 0) {
      emptyOpenFile(temporarySlot.fd);
    }
    temporarySlot.armed = 0;
  }
}

// ---------------------------------------------------------------------------------------------

// The pending file is created, named and synced relative to its folder, opened once, so that
// all of it happens in the same folder even if a path component is renamed meanwhile. `tempName`
// is set while a named temporary file exists.
struct PendingFile::Handle {
  int folderFd = -1;
  bool folderReadable = false;  // a folder opened only as a path cannot be synced
  int fd = -1;
  std::string folderPrefix;  // the final path up to its name
  std::string finalName;
  std::string tempName;
  std::string asideName;  // another file's name, set aside, when it could not be given back
  std::string spareName;  // a fresh hidden name, made before the final name is given
  dev_t device = 0;
  ino_t inode = 0;
  off_t written = 0;      // bytes written so far
  off_t writtenBack = 0;  // bytes handed to the disk ahead of the flush
};

namespace {

bool pendingFileExists = false;  // one pending file a process: see `PendingFile::create`

}  // namespace

PendingFile::PendingFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {
  pendingFileExists = true;
}

namespace {

// A folder the user may write to but not list still takes the clear file.
int openFolder(const std::string& folder, bool& readable) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  readable = fd >= 0;
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
#endif
  return fd;
}

// An unnamed file can later be linked only through the kernel's own /proc; without it (none, or
// another file system mounted over it) the file would be written in full and then fail, so it is
// not tried.
bool hasKernelProc() {
  struct statfs fileSystem {};
  return ::statfs("/proc/self/fd", &fileSystem) == 0 &&
         static_cast<std::uint32_t>(fileSystem.f_type) == kProcFileSystem;
}

int createUnnamed(int folderFd) {
#ifdef O_TMPFILE
  if (hasKernelProc()) {
    return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  }
#endif
  errno = EOPNOTSUPP;
  return -1;
}

// Kernels and file systems without unnamed files refuse them in one of these ways.
bool isUnsupportedUnnamed(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A folder that takes new names but removes none (append-only or immutable, see chattr) could
// never lose a hidden name again, and on it a rename and the removal after a link both fail: no
// hidden file is made there. A folder whose flags cannot be read is taken to remove names.
bool folderRemovesNames(int folderFd) {
  int flags = 0;
  return ::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) != 0 ||
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
}

int createNamed(PendingFile::Handle& file) {
  if (!folderRemovesNames(file.folderFd)) {
    errno = EPERM;
    return -1;
  }
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<unsigned char, kTemporaryRandomBytes> random{};
    if (!fillRandom(random)) {
      return -1;
    }
    const std::string candidate = makeTemporaryName(file.finalName, random);
    const EndingSignalsHeld held;
    if (!held.held()) {
      return -1;
    }
    const int fd = ::openat(file.folderFd, candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      struct stat identity {};
      if (::fstat(fd, &identity) != 0) {
        static_cast<void>(::unlinkat(file.folderFd, candidate.c_str(), 0));  // made just now
        ::close(fd);
        return -1;
      }
      // First: it needs no memory, the copy does.
      armTemporarySlot(file.folderFd, fd, identity, candidate);
      file.tempName = candidate;
      return fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

enum class Owner { ThisFile, Another, Nobody, Unknown };

// Whom `name` in the file's folder stands for, looked at without following a link; `Nobody` when
// nothing stands there.
Owner ownerOf(const PendingFile::Handle& file, const std::string& name) {
  struct stat status {};
  if (::fstatat(file.folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Owner::Nobody : Owner::Unknown;
  }
  return status.st_dev == file.device && status.st_ino == file.inode ? Owner::ThisFile
                                                                     : Owner::Another;
}

PendingFile::PublishResult failedWith(int error) {
  return error == EEXIST ? PendingFile::PublishResult::NameTaken
                         : PendingFile::PublishResult::Failed;
}

// Empties this file, which must keep no clear content under a name that stays: through the open
// file, or once it is closed through `name`, opened again and emptied only if it is this very
// file.
void emptyThisFile(const PendingFile::Handle& file, const std::string& name) {
  if (file.fd >= 0) {
    emptyOpenFile(file.fd);
    return;
  }
  const int fd = ::openat(file.folderFd, name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_dev == file.device && status.st_ino == file.inode) {
    emptyOpenFile(fd);
  }
  ::close(fd);
}

enum class NoReplaceRename { Done, Failed, Unsupported };

// A rename in the folder that fails rather than replace anything at `to`, where the kernel and
// the file system have one (`Unsupported` otherwise; errno holds the reason of `Failed`).
NoReplaceRename renameNoReplace(int folderFd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE) == 0) {
    return NoReplaceRename::Done;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return NoReplaceRename::Failed;
  }
#endif
  return NoReplaceRename::Unsupported;
}

// Renames `from` to `to`, a fresh name of this run's own, atomically for `from`. Without
// RENAME_NOREPLACE a plain rename does it, once `to` is seen to be free: only a name taken in the
// instant between would be replaced, and nobody else knows the name. On failure errno is ENOENT
// only where nothing stands at `from`.
bool renameToFreshName(int folderFd, const std::string& from, const std::string& to) {
  const NoReplaceRename renamed = renameNoReplace(folderFd, from.c_str(), to.c_str());
  if (renamed != NoReplaceRename::Unsupported) {
    return renamed == NoReplaceRename::Done;
  }
  struct stat status {};
  if (::fstatat(folderFd, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) {
    return false;
  }
  return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0;
}

// Gives the file at `from` the name `to` unless that name is taken. Without RENAME_NOREPLACE a
// new link does it; a removal of `from` that fails then leaves that file a second name, never
// none.
bool renameWithoutReplacing(int folderFd, const std::string& from, const std::string& to) {
  const NoReplaceRename renamed = renameNoReplace(folderFd, from.c_str(), to.c_str());
  if (renamed != NoReplaceRename::Unsupported) {
    return renamed == NoReplaceRename::Done;
  }
  if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) {
    return false;
  }
  static_cast<void>(::unlinkat(folderFd, from.c_str(), 0));
  return true;
}

// What became of a name that this file was to lose.
enum class NameRemoval {
  Removed,        // the name is free of this file; a hidden name of it may stay, emptied
  OtherKeepsIt,   // the name stood for another file, which has it again
  OtherSetAside,  // the name stood for another file, which could not get it back: see `asideName`
  Kept,           // the name stays, on this file or one not told from it; this file is emptied
};

// A fresh hidden name beside the final name; empty when the system has no random bytes to give.
std::string makeHiddenName(const PendingFile::Handle& file) {
  std::array<unsigned char, kTemporaryRandomBytes> random{};
  return fillRandom(random) ? makeTemporaryName(file.finalName, random) : std::string();
}

// Takes `name` away from this file without ever removing another file's name: whatever the name
// stands for is first moved to `aside`, a fresh hidden name (see `makeHiddenName`), so that what
// happens next is decided on that very file, not on a name looked at earlier that someone may
// have replaced since. This file's name is then removed; another file gets its name back. Needs
// no memory: memory that runs out ends the run at once, and a name given by then would stay.
NameRemoval removeThisFilesName(PendingFile::Handle& file, const std::string& name,
                                std::string& aside) {
  if (aside.empty() || !renameToFreshName(file.folderFd, name, aside)) {
    // Someone else may have removed the name meanwhile: then nothing of this file stays there.
    const bool gone = !aside.empty() && errno == ENOENT && ownerOf(file, name) == Owner::Nobody;
    emptyThisFile(file, name);
    return gone ? NameRemoval::Removed : NameRemoval::Kept;
  }
  const Owner owner = ownerOf(file, aside);
  switch (owner) {
    case Owner::ThisFile:
      if (::unlinkat(file.folderFd, aside.c_str(), 0) != 0) {
        emptyThisFile(file, aside);
      }
      return NameRemoval::Removed;
    case Owner::Nobody:
      // Someone else has removed the hidden name: nobody's file is left to give the name back to.
      emptyThisFile(file, aside);
      return NameRemoval::Removed;
    case Owner::Another:
      break;
    case Owner::Unknown:
      // Whoever it is gets the name back; if it is this file, it keeps nothing under it.
      emptyThisFile(file, aside);
      break;
  }
  if (!renameWithoutReplacing(file.folderFd, aside, name)) {
    file.asideName.swap(aside);
    return NameRemoval::OtherSetAside;
  }
  // A file that could not be told may be this one: unless the name is now seen to stand for
  // another, it stays on this file, emptied.
  return owner == Owner::Another || ownerOf(file, name) == Owner::Another
             ? NameRemoval::OtherKeepsIt
             : NameRemoval::Kept;
}

// Takes the final name back after a failure of this run's own.
PendingFile::PublishResult unpublish(PendingFile::Handle& file) {
  switch (removeThisFilesName(file, file.finalName, file.spareName)) {
    case NameRemoval::Removed:
    case NameRemoval::OtherKeepsIt:
      break;
    case NameRemoval::OtherSetAside:
      return PendingFile::PublishResult::OtherFileSetAside;
    case NameRemoval::Kept:
      return PendingFile::PublishResult::FailedNameKept;
  }
  return PendingFile::PublishResult::Failed;
}

// Decides on a name just given. Another file may have been renamed onto it in the very moment
// after, or have stood for the hidden file that was renamed: that file and its name are left
// alone, and the name counts as taken.
PendingFile::PublishResult checkNameGiven(PendingFile::Handle& file) {
  switch (ownerOf(file, file.finalName)) {
    case Owner::ThisFile:
      return PendingFile::PublishResult::Published;
    case Owner::Another:
      return PendingFile::PublishResult::NameTaken;
    case Owner::Nobody:
    case Owner::Unknown:
      break;
  }
  return unpublish(file);
}

// The link in /proc through which the unnamed file is linked, checked to stand for this very
// file, on the kernel's own /proc: a forged /proc (a mount over it) would otherwise give the
// name to someone else's file.
bool procLinkIsThisFile(const PendingFile::Handle& file, const std::string& procPath) {
  struct stat status {};
  return hasKernelProc() && ::stat(procPath.c_str(), &status) == 0 &&
         status.st_dev == file.device && status.st_ino == file.inode;
}

// Links the unnamed file into its folder; a link never replaces an existing name.
PendingFile::PublishResult linkUnnamed(PendingFile::Handle& file) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(file.fd);
  if (!procLinkIsThisFile(file, procPath)) {
    return PendingFile::PublishResult::Failed;
  }
  if (::linkat(AT_FDCWD, procPath.c_str(), file.folderFd, file.finalName.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
    return failedWith(errno);
  }
  return checkNameGiven(file);
}

// Gives the temporary file the final name unless that name is taken. Where the file system
// cannot rename without replacing, a new link and the removal of the old name do the same; a
// temporary name that cannot be removed fails the publication, since it holds the content too.
PendingFile::PublishResult renameNamed(PendingFile::Handle& file) {
  const char* from = file.tempName.c_str();
  const char* to = file.finalName.c_str();
  const NoReplaceRename renamed = renameNoReplace(file.folderFd, from, to);
  if (renamed == NoReplaceRename::Failed) {
    return failedWith(errno);
  }
  if (renamed == NoReplaceRename::Unsupported) {
    if (::linkat(file.folderFd, from, file.folderFd, to, 0) != 0) {
      return failedWith(errno);
    }
    if (::unlinkat(file.folderFd, from, 0) != 0) {
      return unpublish(file);
    }
  }
  file.tempName.clear();
  disarmTemporarySlot();
  return checkNameGiven(file);
}

// Makes the new name durable. On file systems that do not sync folders the name is left as it
// is; an I/O error is a failure.
bool syncFolder(const PendingFile::Handle& file) {
  if (!file.folderReadable) {
    return ::syncfs(file.fd) == 0;  // a folder opened as a path cannot be synced on its own
  }
  return ::fsync(file.folderFd) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace

PendingFile::~PendingFile() {
  pendingFileExists = false;
  Handle& file = *handle_;
  if (!file.tempName.empty()) {
    const EndingSignalsHeld held;
    // Whatever the outcome, no name of this file keeps its content. Memory that runs out here
    // ends the run through `discardPendingFiles`, which removes the hidden name.
    std::string aside = makeHiddenName(file);
    static_cast<void>(removeThisFilesName(file, file.tempName, aside));
    disarmTemporarySlot();
  }
  if (file.fd >= 0) {
    ::close(file.fd);
  }
  if (file.folderFd >= 0) {
    ::close(file.folderFd);
  }
}

std::unique_ptr<PendingFile> PendingFile::create(const std::string& finalPath) {
  if (pendingFileExists) {
    errno = EBUSY;
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->finalName = baseNameOf(finalPath);
  handle->folderPrefix = finalPath.substr(0, finalPath.size() - handle->finalName.size());
  if (handle->finalName.empty()) {
    return nullptr;  // no name at all, or a name that ends in a folder separator
  }
  auto file = std::unique_ptr<PendingFile>(new PendingFile(std::move(handle)));
  Handle& pending = *file->handle_;
  pending.folderFd = openFolder(folderOf(finalPath), pending.folderReadable);
  if (pending.folderFd < 0) {
    return nullptr;
  }
  pending.fd = createUnnamed(pending.folderFd);
  if (pending.fd < 0 && isUnsupportedUnnamed(errno)) {
    pending.fd = createNamed(pending);
  }
  struct stat status {};
  if (pending.fd < 0 || ::fstat(pending.fd, &status) != 0) {
    return nullptr;
  }
  pending.device = status.st_dev;
  pending.inode = status.st_ino;
  return file;
}

namespace {

// Hands what has been written since the last time to the disk without waiting for it, a few
// megabytes at a time, so that the flush before publishing finds little left to write and the
// disk works while the rest is decrypted. Only a hint: the flush checks every byte.
void startWriteBack(PendingFile::Handle& file) {
  constexpr off_t kWriteBackUnit = off_t{4} << 20U;
  if (file.written - file.writtenBack < kWriteBackUnit) {
    return;
  }
#ifdef SYNC_FILE_RANGE_WRITE
  if (::sync_file_range(file.fd, file.writtenBack, file.written - file.writtenBack,
                        SYNC_FILE_RANGE_WRITE) != 0) {
    return;  // the flush will write it
  }
#endif
  file.writtenBack = file.written;
}

}  // namespace

bool PendingFile::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(handle_->fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    handle_->written += written;
  }
  startWriteBack(*handle_);
  return true;
}

bool PendingFile::commit() { return ::fsync(handle_->fd) == 0; }

PendingFile::PublishResult PendingFile::publish() {
  Handle& file = *handle_;
  // Made before the name is given: taking the name back must not need memory.
  file.spareName = makeHiddenName(file);
  EndingSignalsHeld held;
  if (!held.held()) {
    return PublishResult::Failed;
  }
  const PublishResult named = file.tempName.empty() ? linkUnnamed(file) : renameNamed(file);
  if (named != PublishResult::Published) {
    return named;
  }
  // Closed only once the name is sure to stay: a name taken back in vain leaves the file open
  // to be emptied.
  if (!syncFolder(file)) {
    return unpublish(file);
  }
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) {
    return unpublish(file);
  }
  held.holdForRestOfRun();
  return PublishResult::Published;
}

std::string PendingFile::setAsideName() const {
  return handle_->asideName.empty() ? std::string() : handle_->folderPrefix + handle_->asideName;
}

// ---------------------------------------------------------------------------------------------

// A name is bytes on Linux: the program takes them as the command line gave them.
std::vector<std::string> readArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// The kernel shows the strings that `argv` points at, where it put them, as /proc/PID/cmdline:
// overwritten with NULs, their bytes show as nothing at all. Argument 0 stays, so that the
// process can still be told by its name.
void hideArguments(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    wipeBytes(argv[index], std::strlen(argv[index]));
  }
}

// A terminal takes the bytes as they are.
bool standardOutputIsConsoleWindow() { return false; }

bool writeConsoleWindowLine(std::string_view /*line*/) { return false; }

}  // namespace tarvik::platform
