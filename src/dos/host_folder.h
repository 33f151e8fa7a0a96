// A folder of this host held open while files are made, renamed and removed
// in it. What a board's folders hold is outside input: every name here is
// one entry of the folder, a link at it is never followed, and the work
// stays in the folder that was opened even when its path is made to name
// another one (a link, a rename) meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"

namespace vexlor::dos {

enum class EntryKind { kNone, kFile, kFolder, kLink, kOther };

// Which file a regular file is and when it was written: a replaced file has
// another stamp, one left as it was the same.
struct FileStamp {
  uint64_t device = 0;
  uint64_t file = 0;       // inode, or the file index on Windows
  int64_t writeTime = 0;   // nanoseconds
  int64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

class HostFolder {
 public:
  // Opens the folder at `hostPath`; raises DosError (path not found, access
  // denied, ...) with `dosPath` as the path that names it. With
  // FolderLink::kRefuse a link at the folder's own name is refused as
  // access denied (the folders on the way are followed as ever).
  explicit HostFolder(const std::string& hostPath, const std::string& dosPath = {},
                      FolderLink link = FolderLink::kFollow);
  // Takes over `handed`, a folder this process was handed open by the
  // program that started it: a descriptor, or on Windows an inherited
  // handle's value. `name` names it in messages. Raises DosError when it is
  // no open folder.
  static HostFolder Adopt(long long handed, const std::string& name, const std::string& dosPath = {});
  HostFolder(HostFolder&& other) noexcept;
  HostFolder& operator=(HostFolder&& other) noexcept;
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  ~HostFolder();

  // A second hold on the same folder, for a file made in it to keep.
  HostFolder Duplicate() const;

  const std::string& hostPath() const { return hostPath_; }
  // The host path of entry `name`, for messages.
  std::string PathOf(std::string_view name) const;

  EntryKind Kind(const std::string& name) const;
  // The stamp of `name` when it is a regular file.
  std::optional<FileStamp> Stamp(const std::string& name) const;
  // The names of the folder's entries, "." and ".." left out.
  std::vector<std::string> Names() const;

  // Writes `bytes` as file `name` whole: made under a fresh temporary name,
  // then renamed over whatever entry but a folder has the name.
  void WriteWhole(const std::string& name, std::string_view bytes) const;
  // Writes `bytes` into the file `from` from its start, cuts it there and
  // renames it to `to`, replacing a file or link there: a file that is only
  // ever seen whole under `to`, made without a new file. Only a regular file
  // of one name, writable and with no set-id bit, opened without following
  // a link or waiting, is taken; false where `from` is not such a file or
  // any step fails (then `to` is as it was, `from` written or not), and on
  // Windows, where the caller writes `to` whole instead.
  bool RewriteAs(const std::string& from, const std::string& to, std::string_view bytes) const;
  // Renames entry `from` to `to`, replacing a file or link there; false
  // when `from` is gone.
  bool Rename(const std::string& from, const std::string& to) const;
  // Removes the file or link `name` (never what a link names); false when
  // it was gone.
  bool Remove(const std::string& name) const;
  // Removes the regular files named as our temporary files are that were
  // last written before `writtenBefore` (by the system's clock, which file
  // times follow): what a run stopped mid-write leaves. Returns their names;
  // `youngLeft` tells whether younger ones are left.
  std::vector<std::string> RemoveStaleTemporaries(std::chrono::system_clock::time_point writtenBefore,
                                                  bool* youngLeft = nullptr) const;

#ifdef _WIN32
  void* handle() const { return handle_; }
#else
  int descriptor() const { return fd_; }
  // Makes a new file of mode `mode` (under the umask) under a fresh
  // temporary name beside `name`, never through a link; returns its
  // descriptor, or -1 with errno set.
  int CreateTemporary(std::string_view name, unsigned mode, std::string& temporaryName) const;
#endif

 private:
  HostFolder() = default;

  std::string hostPath_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The stamp of the regular file at host path `hostPath`, a link not followed.
std::optional<FileStamp> StampAt(const std::string& hostPath);
#ifdef _WIN32
// The stamp of the regular file open as `handle`; nothing for anything else.
std::optional<FileStamp> StampOfHandle(void* handle);
#endif

// ".NAME.XXXXXX": the temporary name of a file being made to replace NAME,
// its last six letters and digits fresh at every call and unpredictable.
std::string TemporaryNameFor(std::string_view name);
// Whether `name` is one of ours.
bool IsTemporaryName(std::string_view name);

}  // namespace vexlor::dos
