#pragma once
// The only place that knows which operating system it runs on. Everything here takes paths as
// byte strings, exactly as CommandLine delivered them: on Linux the bytes of the command line, on
// Windows UTF-8, which is turned into the system's UTF-16 at each call.
//
// Each system has its half: src/platform/linux/ and src/platform/windows/ hold the same files, one
// concern a file, in the same order (the command line, the console, the system, paths, the input
// file, termination from outside, the pending file, its publishing); what is the same on both
// (the command line's copy, path forms, UTF-16 text, temporary names and the one-pending-file
// rule) is written once beside this header. Both halves keep one contract. Where the systems
// really differ, it says so here and nowhere else:
// - A pending file has no name at all on Linux until it is published (an unnamed file, where the
//   file system and /proc allow it); elsewhere, and on Windows always, it has a hidden unique
//   name (".NAME.<random>.partial") that is removed on every ending but a forced kill (SIGKILL,
//   a process ended from outside on Windows) or a power cut.
// - What ends a run from outside and still lets it remove that name: the signals that end a
//   process on Linux, the console's control events (Ctrl+C, Ctrl+Break, closing the window) on
//   Windows.

#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

/// The program's own copy of its command line, argument 0 included, as the rest of the program
/// takes it: on Linux the bytes of `argv`; on Windows every argument whole, read from the command
/// line as Windows keeps it (UTF-16) and turned into UTF-8, whatever the system's code page, since
/// `argv` would hold only the characters of that code page. An argument that is not valid UTF-16
/// (an unpaired surrogate) keeps that unit in a form that no call of this layer accepts as a name.
///
/// An argument may be a key, and other users of the system can read a process's command line
/// while it runs. So the copy is one buffer, wiped when the object goes and by `wipeCommandLine`,
/// and once it is made the process's own command line is overwritten in place after argument 0:
/// on Linux the strings of `argv`, which /proc/PID/cmdline and ps show; on Windows the command
/// line that Windows keeps for the process, which other processes read, its ANSI copy, and `argv`.
/// Until then, from the start of the process, it can be read whole. One object a process.
class CommandLine {
public:
  CommandLine(int argc, char** argv);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  [[nodiscard]] int count() const { return static_cast<int>(arguments_.size()); }
  [[nodiscard]] const char* const* arguments() const { return arguments_.data(); }

private:
  std::vector<char> text_;  // the arguments one after another, each ended by a NUL
  std::vector<const char*> arguments_;
};

/// Wipes the copy of the command line, if one exists, without allocating and without waiting,
/// for a run that must end at once (a signal handler may call it).
void wipeCommandLine();

/// Keeps images of the process's memory, which holds keys, off the disk. On Linux the process
/// is not dumpable (no core file; its /proc files that show its memory, and ptrace, are then
/// root's alone) and its core-file limit is 0, for a system set to dump undumpable processes all
/// the same; on Windows an exception that nothing handles ends the process at once, with the
/// exception's code as its status, before Windows Error Reporting can take a dump of it. Called
/// once, before the process holds a key.
void disableCoreDumps();

/// Writes the line that `pieces` (UTF-8) make, and a line end, to standard output, in the
/// system's form: a line end of its own (LF on Linux, CR LF on Windows), and on Windows, where
/// standard output is a console window, as the characters they are rather than as bytes of the
/// window's code page. A line of up to 8 KiB goes in one write. False when the line could not be
/// written in full; a write that makes no progress is a failure, never one to try again. On Linux
/// it needs no memory, so that a line can still say that memory has run out.
[[nodiscard]] bool writeStandardOutputLine(std::initializer_list<std::string_view> pieces);

/// Makes a failed write of the process's output show as a failed write, not as the end of the
/// process: a reader of standard output that has gone away, or a file-size limit exceeded.
/// Called once, before the first line is written.
void disableWriteSignals();

/// True when the processor's 128-bit vector unit may be used: always on x86-64 (SSE2) and arm64
/// (NEON); on IBM Z where the kernel reports the vector facility (z13 and later).
[[nodiscard]] bool hasVectorUnit128();

/// Converts `time` to local time by the platform's time zone and daylight-saving rules.
/// Returns false when the platform cannot convert it.
[[nodiscard]] bool toLocalTime(std::time_t time, std::tm& local);

enum class PathState { Absent, Taken, Unknown, Uncreatable };

/// What stands at `path`. `Taken`: anything at all, a file of any kind (readable or not), a
/// folder, or a link, a dangling one included. `Absent`: nothing, nor can anything be there: a
/// name too long for the system, one that cannot reach it (on Windows, one that is not UTF-8), or
/// one whose folder does not exist. `Unknown`: the name cannot be looked at for another reason (a
/// folder on the way that the user may not search, an I/O error). `Uncreatable` (Windows only): a
/// name that no file can be written under, such as a stream of another file ("report:x"), a
/// device's name ("NUL"), or a name with characters or a length Windows refuses. With `Unknown`
/// and `Uncreatable`, `reason` holds why: the system's own words (in English on Linux, in the
/// system's language on Windows) or the program's.
[[nodiscard]] PathState lookUpPath(const std::string& path, std::string& reason);

/// A regular file opened by path for reading in binary mode; closed when the object goes.
class InputFile {
public:
  /// Returns nullptr unless `path` opens, for reading, as a regular file, and on Linux one on a
  /// file system that stores files, not on one of the kernel's own (/proc, /sys and their
  /// like, whose files are made as they are read and may never end). Opening never waits
  /// (a pipe swapped in for the file is refused, not waited on), and the kind of file is decided
  /// on what was opened, not on an earlier look at the name.
  [[nodiscard]] static std::unique_ptr<InputFile> open(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Reads until `size` bytes have arrived or the file ends, so a count below `size` always
  /// means the end of the file. Returns false on a read error; `count` then holds what arrived.
  [[nodiscard]] bool readFully(unsigned char* buffer, std::size_t size, std::size_t& count);

  struct Handle;

private:
  explicit InputFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

/// A new file that gets its final name only when it is whole. It is created in the folder of the
/// final path, exclusively and without following links, readable and writable by all less the
/// umask, and it is invisible or hidden (see the top of this file) until `publish` succeeds. If
/// the object goes before that, or the run ends from outside, the file is discarded: emptied
/// through the program's own handle of it, so that no name that someone else gave it keeps the
/// clear content, and its hidden name removed. The handle stays open until then.
class PendingFile {
public:
  /// `NameTaken`: the name stands for another file, which is left alone: it was there first, or
  /// it took the name in the moment after it was given.
  /// `FailedNameKept`: the name was given, a later step failed, and the name could not be taken
  /// back; on Linux this file has been emptied, where its file system still allows it (see
  /// `publish`), and another file that may stand there is left as it is.
  /// `OtherFileSetAside`: the name was given, a later step failed, and by the time it was taken
  /// back another file had taken it, which then could not get it back: that file is whole under
  /// `setAsideName()`.
  /// `TemporaryKept` (Windows): the name was not given, and the hidden file, whole, could be
  /// neither removed nor emptied: it stays under `setAsideName()`.
  enum class PublishResult {
    Published,
    NameTaken,
    Failed,
    FailedNameKept,
    OtherFileSetAside,
    TemporaryKept
  };

  /// Returns nullptr when no file can be created in the folder of `finalPath`, and while another
  /// pending file of this process exists: one slot, armed before any memory is needed, is what
  /// lets a signal or a console event remove the hidden file, so a process has one at a time.
  [[nodiscard]] static std::unique_ptr<PendingFile> create(const std::string& finalPath);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Writes all `size` bytes; false on any failure, a write that writes nothing included.
  [[nodiscard]] bool write(const unsigned char* data, std::size_t size);

  /// Flushes everything written to stable storage. False on any failure.
  [[nodiscard]] bool commit();

  /// Gives the committed file its final name, never replacing anything that has appeared there,
  /// checks that the name now stands for this very file, makes the name itself durable, and
  /// checks the name once more: a rename onto it after that last look cannot be seen. On
  /// `Failed` no name of this file is left behind. A name is removed again only while it stands for
  /// this very file, decided on the file itself: another file's name, given to it by someone else
  /// at any moment, is never removed and never emptied. On Linux, wherever a name of this file
  /// cannot be removed, here or when the object goes, the file is emptied instead, so that no
  /// clear content stays under any name. What ends a run from outside is blocked only while the
  /// name is given and made durable, never across a console write: a run whose clear file has
  /// been published (named, and its folder flushed) keeps it, whatever ends the run; a step that
  /// fails while the name is given removes the name again before a blocked signal ends the run.
  [[nodiscard]] PublishResult publish();

  /// After `OtherFileSetAside`: the path, in the final path's folder, of the other file; after
  /// `TemporaryKept`, of the hidden file.
  [[nodiscard]] std::string setAsideName() const;

  struct Handle;
  /// Lets a handle go: it closes the file and discards whatever of it has not been published.
  struct HandleDeleter {
    void operator()(Handle* handle) const;
  };

private:
  using HandlePointer = std::unique_ptr<Handle, HandleDeleter>;
  /// Each system's own part of `create`: the file, or nothing.
  [[nodiscard]] static HandlePointer createHandle(const std::string& finalPath);
  explicit PendingFile(HandlePointer handle);
  HandlePointer handle_;
};

/// Discards the pending file, unless it is published: empties it and removes its hidden name, if
/// it has one, without waiting and without allocating, for a run that must end at once. What
/// ends a run from outside (see the top of this file) wipes the copy of the command line too.
void discardPendingFiles();

}  // namespace tarvik::platform
