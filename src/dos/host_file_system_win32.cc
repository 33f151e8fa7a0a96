// The file system of a Windows host, through the wide Win32 calls. Files are
// opened with read, write and delete sharing, as the host and other nodes
// open them, and read by position.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "dos/change_lock.h"
#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_error.h"
#include "dos/host_folder.h"
#include "dos/missing_input_file.h"
#include "dos/text_win32.h"

namespace vexlor::dos {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileRenameInfoEx (Windows 10 1607), which mingw's headers guard by a
// version number no _WIN32_WINNT value reaches.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// An open that failed: a folder missing on the way is named.
[[noreturn]] void RaiseOpenFailure(DWORD err, const std::string& dosPath, const ResolvedPath& p,
                                   bool textOpen = false) {
  bool notFound = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  if (notFound && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  RaiseHostError(err, dosPath, p.hostPath, false, textOpen);
}

HANDLE Open(const std::string& hostPath, DWORD access, DWORD disposition, DWORD share = kShareAll,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(Widen(hostPath).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

class HostInputFile : public InputFile {
 public:
  HostInputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~HostInputFile() override { CloseHandle(handle_); }

  // Reads one at a time: reads by several threads at once on one
  // synchronous handle may each wait for the other's completion.
  size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
    std::lock_guard lock(readMutex_);
    size_t done = 0;
    while (done < size) {
      OVERLAPPED at{};
      uint64_t position = static_cast<uint64_t>(offset) + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, buffer + done, want, &got, &at)) {
        DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        RaiseHostError(err, path_);
      }
      if (got == 0) break;
      done += got;
    }
    if (done < size) std::memset(buffer + done, 0, size - done);
    return done;
  }

  // As many records as one run of kRunBytes holds come with one call.
  void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) override {
    if (size == 0) return;
    size_t perRun = 1;
    if (stride > 0 && size <= kRunBytes) perRun = (kRunBytes - size) / static_cast<size_t>(stride) + 1;
    for (size_t i = 0; i < count;) {
      int64_t at = offset + static_cast<int64_t>(i) * stride;
      size_t n = std::min(count - i, perRun);
      if (n == 1) {
        ReadAt(at, buffer + i * size, size);
      } else {
        run_.resize((n - 1) * static_cast<size_t>(stride) + size);
        ReadAt(at, run_.data(), run_.size());
        for (size_t k = 0; k < n; ++k) {
          std::memcpy(buffer + (i + k) * size, run_.data() + k * static_cast<size_t>(stride), size);
        }
      }
      i += n;
    }
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) RaiseHostError(GetLastError(), path_);
    return size.QuadPart;
  }

 private:
  static constexpr size_t kRunBytes = 64 * 1024;
  HANDLE handle_;
  std::string path_;
  std::mutex readMutex_;
  std::string run_;
};

// Writes all of `bytes` at `offset`, whatever the handle's own position.
void WriteAll(HANDLE handle, std::string_view bytes, int64_t offset, const std::string& dosPath,
              const std::string& hostPath) {
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    if (!WriteFile(handle, bytes.data(), want, &n, &at)) RaiseHostError(GetLastError(), dosPath, hostPath);
    bytes.remove_prefix(n);
    offset += n;
  }
}

class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(HANDLE handle, std::string dosPath, std::string hostPath)
      : handle_(handle), dosPath_(std::move(dosPath)), hostPath_(std::move(hostPath)) {}
  ~HostOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  void Write(std::string_view bytes) override {
    WriteAll(handle_, bytes, position_, dosPath_, hostPath_);
    position_ += static_cast<int64_t>(bytes.size());
  }
  // Leaves where Write goes on as it was.
  void WriteAt(int64_t offset, std::string_view bytes) override { WriteAll(handle_, bytes, offset, dosPath_, hostPath_); }
  void Commit() override {
    if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) RaiseHostError(GetLastError(), dosPath_, hostPath_);
  }

 private:
  HANDLE handle_;
  std::string dosPath_;
  std::string hostPath_;
  int64_t position_ = 0;  // where Write goes on
};

// One attempt to put `temp` in place of `target` whole; returns the Win32
// error, ERROR_SUCCESS when done. Both ways are one rename: a reader sees the
// old menu or the new one, never a mix or none.
//
// The POSIX-semantics rename (Windows 10 on NTFS) replaces a target that
// readers hold open with delete sharing; they keep reading the old contents.
// Where it is not offered (older systems, FAT volumes, wine) the classic
// rename is used, which waits for every reader to close the target.
// ReplaceFileW is not used: on some failures it leaves no file under the
// target's name, and it fails so when builders for one level run at once.
DWORD ReplaceWhole(const std::wstring& temp, const std::wstring& target) {
  HANDLE handle = CreateFileW(temp.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  std::string info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.data(), rename->FileNameLength);
  BOOL renamed = SetFileInformationByHandle(handle, kFileRenameInfoEx, rename, static_cast<DWORD>(info.size()));
  DWORD err = renamed ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION) return err;
  return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS : GetLastError();
}

// The errors of a target held open by a reader without delete sharing; the
// target and the temporary file are both unchanged then.
bool IsHeldOpen(DWORD err) {
  return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
}

// Writes beside the target and puts it in place on Commit; a replacement
// destroyed before that leaves the target as it was and removes itself.
//
// A reader that opened the menu without delete sharing (an emulator showing
// it, a C runtime's fopen) blocks every way of replacing it until it closes
// the file, so the replacement is tried again for a bounded time; after
// that the failure is raised and the old menu stays.
class ReplacementFile : public OutputFile {
 public:
  // `folder` is held until the file is in place: it cannot be renamed or
  // removed meanwhile, so the temporary and the target stay in it.
  ReplacementFile(HANDLE handle, HostFolder folder, std::string tempPath, std::string target, std::string dosPath)
      : handle_(handle),
        folder_(std::move(folder)),
        tempPath_(std::move(tempPath)),
        target_(std::move(target)),
        dosPath_(std::move(dosPath)) {}
  ~ReplacementFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!committed_) DeleteFileW(Widen(tempPath_).c_str());
  }
  void Write(std::string_view bytes) override {
    WriteAll(handle_, bytes, position_, dosPath_, target_);
    position_ += static_cast<int64_t>(bytes.size());
  }
  // One thread at a time (WritesAtPositions is false); leaves where Write
  // goes on as it was.
  void WriteAt(int64_t offset, std::string_view bytes) override { WriteAll(handle_, bytes, offset, dosPath_, target_); }
  void Commit() override {
    if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) RaiseHostError(GetLastError(), dosPath_, target_);
    std::wstring temp = Widen(tempPath_);
    std::wstring target = Widen(target_);
    DWORD err = ReplaceWhole(temp, target);
    for (ULONGLONG start = GetTickCount64(); IsHeldOpen(err) && GetTickCount64() - start < kRetryMillis;) {
      Sleep(kRetryStepMillis);
      err = ReplaceWhole(temp, target);
    }
    if (err != ERROR_SUCCESS) {
      int code = DosCodeFor(err, false, false);
      RaiseNotPutInPlace(code, IsHeldOpen(err) ? "another program holds it open" : HostReason(code, err), dosPath_,
                         target_);
    }
    committed_ = true;
  }

 private:
  static constexpr ULONGLONG kRetryMillis = 5000;
  static constexpr DWORD kRetryStepMillis = 1;

  HANDLE handle_;
  HostFolder folder_;
  std::string tempPath_;
  std::string target_;
  std::string dosPath_;
  int64_t position_ = 0;  // where Write goes on
  bool committed_ = false;
};

// Only files on a disk are read: a pipe or a device named where a host file
// is expected is refused at once, as access denied.
HANDLE RefuseNotAFile(HANDLE h, const std::string& dosPath, const std::string& hostPath) {
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_DISK) return h;
  CloseHandle(h);
  RaiseAt(kPermissionDenied, type == FILE_TYPE_PIPE ? "a pipe, not a file" : "a device, not a file", dosPath,
          AbsoluteHostPath(hostPath));
}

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
    return std::make_unique<HostInputFile>(RefuseNotAFile(h, dosPath, p.hostPath), dosPath);
  }

  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    HANDLE h = Open(p.hostPath, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND && p.parentExists) return std::make_unique<MissingInputFile>();
      RaiseOpenFailure(err, dosPath, p);
    }
    return std::make_unique<HostInputFile>(RefuseNotAFile(h, dosPath, p.hostPath), dosPath);
  }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    HANDLE h = Open(p.hostPath, GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) RaiseOpenFailure(GetLastError(), dosPath, p);
    return std::make_unique<HostOutputFile>(h, dosPath, p.hostPath);
  }

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    if (!p.parentExists) RaiseOpenFailure(ERROR_PATH_NOT_FOUND, dosPath, p);
    std::string target = p.hostPath;
    size_t slash = target.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A menu that is there keeps its name as it is written on disk (a rename
    // would give it the case of the DOS path); a folder in its place is left.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Widen(target).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RaiseNotPutInPlace(kPathFileAccess, "a folder has its name", dosPath, target);
      }
      base = Narrow(found.cFileName);
      target = dir + base;
    }
    HostFolder folder(dir, dosPath);
    // A fresh name beside the target, made new: never through a link.
    for (int attempt = 0;; ++attempt) {
      std::string temp = dir + TemporaryNameFor(base);
      HANDLE h = CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        return std::make_unique<ReplacementFile>(h, std::move(folder), temp, target, dosPath);
      }
      DWORD err = GetLastError();
      if (err == ERROR_FILE_EXISTS && attempt < 100) continue;
      if (err == ERROR_PATH_NOT_FOUND) RaiseOpenFailure(err, dosPath, p);
      RaiseNoNewFileIn(err, dir.empty() ? "." : dir, dosPath, target);
    }
  }

  std::string HostPathOf(const std::string& dosPath) override {
    return AbsoluteHostPath(ResolveDosPath(dosPath, env_).hostPath);
  }

  std::unique_ptr<ChangeLock> LockForChange(const std::string& dosPath, std::chrono::milliseconds wait) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    if (!p.parentExists) RaiseOpenFailure(ERROR_PATH_NOT_FOUND, dosPath, p);
    size_t slash = p.hostPath.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? "" : p.hostPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? p.hostPath : p.hostPath.substr(slash + 1);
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
