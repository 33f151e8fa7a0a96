// The file system of a Windows host, through the wide Win32 calls. Files are
// opened with read, write and delete sharing, as the host and other nodes
// open them, and read by position.
#include <windows.h>

#include <utility>

#include "dos/change_lock.h"
#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_error_win32.h"
#include "dos/host_folder.h"
#include "dos/host_input_file_win32.h"
#include "dos/host_output_file_win32.h"
#include "dos/missing_input_file.h"
#include "dos/replacement_file_win32.h"
#include "dos/text_win32.h"

namespace vexlor::dos {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const std::string& hostPath, DWORD access, DWORD disposition, DWORD share = kShareAll,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(Widen(hostPath).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Only files on a disk are read: a pipe or a device named where a host file
// is expected is refused at once, as access denied.
HANDLE RefuseNotAFile(HANDLE h, const std::string& dosPath, const std::string& hostPath) {
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_DISK) return h;
  CloseHandle(h);
  RaiseAt(kPermissionDenied, type == FILE_TYPE_PIPE ? "a pipe, not a file" : "a device, not a file", dosPath,
          AbsoluteHostPath(hostPath));
}

// The folder of the file `p` names, as a path ending in its separator (empty
// for the current folder), and the file's name in it; a folder missing on the
// way is raised.
std::string FolderPathOf(const ResolvedPath& p, const std::string& dosPath, std::string& base) {
  if (!p.parentExists) RaiseOpenFailure(ERROR_PATH_NOT_FOUND, dosPath, p);
  size_t slash = p.hostPath.find_last_of("\\/");
  base = slash == std::string::npos ? p.hostPath : p.hostPath.substr(slash + 1);
  return slash == std::string::npos ? "" : p.hostPath.substr(0, slash + 1);
}

// A replacement of `base` in `folder`, whose path is `dir` (ending in a
// separator, or empty for the current folder). A menu that is there keeps
// its name as it is written on disk (a rename would give it the case of the
// DOS path); a folder in its place is left. `p` names the file in messages.
std::unique_ptr<OutputFile> ReplaceIn(const ResolvedPath& p, const std::string& dosPath, HostFolder folder,
                                      const std::string& dir, std::string base) {
  std::string target = dir + base;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(target).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      RaiseNotPutInPlace(kPathFileAccess, "a folder has its name", dosPath, target);
    }
    base = Narrow(found.cFileName);
  }
  return MakeReplacementFile(p, dosPath, std::move(folder), dir, base);
}

// A folder held by a handle that does not share deleting: it keeps its path
// while held, so every file is replaced in it by name.
class HeldHostFolder : public HeldFolder {
 public:
  explicit HeldHostFolder(HostFolder folder) : folder_(std::move(folder)) {}

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    std::string dir = folder_.PathOf("");
    std::string base = LastDosName(dosPath);
    ResolvedPath p;
    p.hostPath = dir + base;
    return ReplaceIn(p, dosPath, folder_.Duplicate(), dir, base);
  }

 private:
  HostFolder folder_;
};

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(EnvLookup env) : env_(std::move(env)) {}

  std::unique_ptr<InputFile> OpenText(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    // A text file read line by line is the node information file, which the
    // host writes into a node folder: a link planted there is not followed.
    HANDLE h = Open(p.hostPath, GENERIC_READ, OPEN_EXISTING, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) RaiseOpenFailure(GetLastError(), dosPath, p, true);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      RaiseAt(kPermissionDenied, "a link, not a file", dosPath, AbsoluteHostPath(p.hostPath));
    }
    return MakeHostInputFile(RefuseNotAFile(h, dosPath, p.hostPath), dosPath);
  }

  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    HANDLE h = Open(p.hostPath, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND && p.parentExists) return std::make_unique<MissingInputFile>();
      RaiseOpenFailure(err, dosPath, p);
    }
    return MakeHostInputFile(RefuseNotAFile(h, dosPath, p.hostPath), dosPath);
  }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    HANDLE h = Open(p.hostPath, GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) RaiseOpenFailure(GetLastError(), dosPath, p);
    return MakeHostOutputFile(h, dosPath, p.hostPath);
  }

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    std::string base;
    std::string dir = FolderPathOf(p, dosPath, base);
    return ReplaceIn(p, dosPath, HostFolder(dir, dosPath), dir, base);
  }

  std::unique_ptr<HeldFolder> OpenFolder(const std::string& dosPath, FolderLink link) override {
    ResolvedPath p = ResolveDosFolder(dosPath, env_);
    if (!p.parentExists) RaiseOpenFailure(ERROR_PATH_NOT_FOUND, dosPath, p);
    return std::make_unique<HeldHostFolder>(HostFolder(p.hostPath, dosPath, link));
  }

  std::unique_ptr<HeldFolder> AdoptFolder(long long handed, const std::string& dosPath) override {
    return std::make_unique<HeldHostFolder>(HostFolder::Adopt(handed, dosPath, dosPath));
  }

  std::string HostPathOf(const std::string& dosPath) override {
    return AbsoluteHostPath(ResolveDosPath(dosPath, env_).hostPath);
  }

  std::unique_ptr<ChangeLock> LockForChange(const std::string& dosPath, std::chrono::milliseconds wait) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    std::string base;
    std::string dir = FolderPathOf(p, dosPath, base);
    return LockChangesOf(HostFolder(dir, dosPath), base, dosPath, wait);
  }

  bool IsRegularFile(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    DWORD attributes = GetFileAttributesW(Widen(p.hostPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  }

  bool IsDirectory(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    DWORD attributes = GetFileAttributesW(Widen(p.hostPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

 private:
  EnvLookup env_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeHostFileSystem(EnvLookup env) {
  return std::make_unique<HostFileSystem>(std::move(env));
}

// A drive letter whose variable is unset is Windows' own drive: hiding the
// variables makes every drive so, and the rest of a Windows path already
// reads as Windows reads it.
std::unique_ptr<FileSystem> MakeCommandLineFileSystem(EnvLookup env) {
  return MakeHostFileSystem([env = std::move(env)](const std::string& name) {
    return name.rfind("VEXLOR_DRIVE_", 0) == 0 ? std::string() : env(name);
  });
}

}  // namespace vexlor::dos
