// The one place where DOS path texts become host files. Everything else in
// both programs reads and writes through this interface, so tests can swap in
// a fault-injecting implementation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vexlor::dos {

// An open file read by byte position. Closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads `size` bytes at `offset` into `buffer`. Bytes past the end of the
  // file read as zero. Returns how many bytes the file itself delivered.
  // Several threads may read so at once.
  virtual size_t ReadAt(int64_t offset, char* buffer, size_t size) = 0;
  // Reads `size` bytes of each of `count` records `stride` bytes apart from
  // `offset` on, into `buffer` one after another, each as ReadAt would.
  // One thread at a time.
  virtual void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) {
    for (size_t i = 0; i < count; ++i) {
      ReadAt(offset + static_cast<int64_t>(i) * stride, buffer + i * size, size);
    }
  }
  // Whether [offset, offset + bytes) maps in large pages, a page fault or
  // two for each 2 MiB: ReadRecords then reads the file through its map
  // faster than any number of threads reading by position. The range is
  // mapped to find out; when it does not map so, the map is given back.
  // False where the file is not read through a map at all.
  virtual bool MapsInLargePages(int64_t offset, size_t bytes) {
    (void)offset;
    (void)bytes;
    return false;
  }
  // The file's length in bytes now.
  virtual int64_t Size() = 0;
  // True when the file did not exist and reads as empty (OpenShared).
  virtual bool Missing() const { return false; }
};

// An open file being written from offset 0. Closed when destroyed; a
// replacement not yet committed is discarded then.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Whether WriteAt may be called from several threads at once.
  virtual bool WritesAtPositions() const { return false; }
  // Writes `bytes` at `offset`, growing the file as need be. Where Write
  // goes on is its own: WriteAt leaves it as it was.
  virtual void WriteAt(int64_t offset, std::string_view bytes) = 0;
  // Finishes the file: a replacement is renamed over its target here.
  virtual void Commit() = 0;
};

// A folder opened once and held while files are replaced in it: they stay
// in the folder that was opened, whatever its path names later (another
// folder, or a link, swapped in meanwhile).
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
  // As FileSystem::CreateReplacement for `dosPath`, a file of this folder:
  // its last name is looked up in the folder held (case-blind, as ever);
  // the rest of `dosPath` only names the file in messages.
  virtual std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) = 0;
};

// Whether a link at a folder's own name is followed when it is opened.
enum class FolderLink { kFollow, kRefuse };

// Held by one program while it reads, changes and replaces a file: another
// program that asks for the same file's lock meanwhile waits for it.
// Released when destroyed.
class ChangeLock {
 public:
  virtual ~ChangeLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for sequential text input; missing is code 53.
  // Only a regular file is opened, and never through a link at its name.
  virtual std::unique_ptr<InputFile> OpenText(const std::string& dosPath) = 0;
  // Opens for reading with sharing allowed. A missing file in an existing
  // directory reads as empty and says so through Missing(); nothing is
  // created: reading a host's folders never changes them. Only a regular
  // file is opened (a FIFO, a device or a socket is refused at once).
  virtual std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) = 0;
  // Opens for writing at offset 0, creating a missing file, never truncating.
  virtual std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) = 0;
  // Writes a temporary file beside the target; Commit renames it over the
  // target, so readers see the old file or the new one, never a mix.
  virtual std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) = 0;
  // Opens the folder `dosPath` names, once, for the files replaced in it;
  // a link at its own name is followed only with FolderLink::kFollow.
  // Raises as an open would (path not found naming the missing folder,
  // access denied for a link refused, ...). A file system that holds no
  // folders open replaces the files by their paths.
  virtual std::unique_ptr<HeldFolder> OpenFolder(const std::string& dosPath, FolderLink link);
  // The folder this process was handed open by the program that started
  // it: descriptor `handed`, or on Windows an inherited handle's value.
  // `dosPath` names it in messages. Raises where that is no open folder.
  virtual std::unique_ptr<HeldFolder> AdoptFolder(long long handed, const std::string& dosPath);
  // True when the path names an existing regular file (not a directory).
  virtual bool IsRegularFile(const std::string& dosPath) = 0;
  // True when the path names an existing directory.
  virtual bool IsDirectory(const std::string& dosPath) = 0;
  // The absolute host path a DOS path maps to now, for messages. Raises as
  // an open would when the path cannot be mapped (52, 64, 68).
  virtual std::string HostPathOf(const std::string& dosPath) = 0;
  // Takes the lock on changing the file `dosPath` names, waiting at most
  // `wait` while another program holds it. The lock is a file of its own
  // beside that file, so it holds whether the file is written in place or
  // replaced by rename, and whether it exists yet. Returns null where the
  // folder takes no new file (read-only, or not this user's to write): no
  // program replaces a file there, and a file is written only in place.
  // Raises DosError when it cannot be taken: the folder missing, something
  // not made by a lock at the lock's name, the wait over.
  virtual std::unique_ptr<ChangeLock> LockForChange(const std::string& dosPath, std::chrono::milliseconds wait) = 0;
};

// Looks up an environment variable; empty result means unset.
using EnvLookup = std::function<std::string(const std::string& name)>;
EnvLookup ProcessEnvironment();

// Maps a DOS path text to a host path: drive roots from VEXLOR_DRIVE_X,
// "\" and "/" as separators, each component found case-blind. Raises
// DosError 52 (empty), 64 (bad name) or 68 (unmapped drive).
struct ResolvedPath {
  std::string hostPath;
  bool parentExists = true;  // every directory on the way was found
  std::string missingFolder;  // the first directory on the way not found
  bool fileMissing = false;   // the last component was looked for in its folder and is not there
  std::string driveVariable;  // VEXLOR_DRIVE_X when the path names a drive
  std::string driveRoot;      // and its value
  unsigned foundMode = 0;     // POSIX: what lstat said of the whole path when it was found as written; else 0
};
ResolvedPath ResolveDosPath(const std::string& dosPath, const EnvLookup& env);
// The same for a folder: a path that names nothing below a root (C:\ or
// /) is that root, and a folder not there is the first folder missing.
ResolvedPath ResolveDosFolder(const std::string& dosPath, const EnvLookup& env);

// The last name of a DOS path, checked as ResolveDosPath checks names:
// raises 64 for a bad one, 52 when there is none ("." and ".." included).
std::string LastDosName(const std::string& dosPath);

// A path that starts with a drive letter and a colon, as C:\QUAREL does.
bool HasDriveLetter(std::string_view dosPath);

// Why `dosPath` is a bad file name (DOS code 64): the words for its first
// name holding a byte no file name may hold (a control byte, DEL or one of
// * ? < > | "), as opening the path would give them; empty when none does.
std::string BadNameIn(const std::string& dosPath);

// `hostPath` made absolute against the current directory, for messages.
std::string AbsoluteHostPath(const std::string& hostPath);

// Why a path was not found, in words that point at the mend: the first
// folder missing, and whether it is a drive's root or the host's root
// reached by a path without a drive letter.
std::string DescribeMissingFolder(const std::string& dosPath, const ResolvedPath& resolved);

// The real file system of this host.
std::unique_ptr<FileSystem> MakeHostFileSystem(EnvLookup env = ProcessEnvironment());

// The file system for the files named on a program's own command line. On
// Windows they are Windows paths, as the shell gives them: no VEXLOR_DRIVE_X
// applies, so C:\BBS\NODE1.CFG is that file on Windows' drive C:. Elsewhere
// they are DOS paths like every other, and this is MakeHostFileSystem.
std::unique_ptr<FileSystem> MakeCommandLineFileSystem(EnvLookup env = ProcessEnvironment());

}  // namespace vexlor::dos
