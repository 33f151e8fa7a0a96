#include "dos/replacement_file_win32.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "dos/error.h"
#include "dos/host_error.h"
#include "dos/host_error_win32.h"
#include "dos/host_output_file_win32.h"
#include "dos/text_win32.h"

namespace vexlor::dos {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileRenameInfoEx (Windows 10 1607), which mingw's headers guard by a
// version number no _WIN32_WINNT value reaches.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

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
// that the failure is raised, the temporary file removed and the old menu
// stays. The time ends well inside the 3 s that vexwatch gives a build, so
// that the builder says why itself and leaves nothing behind.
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
    WriteAll(handle_, bytes, dosPath_, target_, position_);
    position_ += static_cast<int64_t>(bytes.size());
  }
  // One thread at a time (WritesAtPositions is false); leaves where Write
  // goes on as it was.
  void WriteAt(int64_t offset, std::string_view bytes) override { WriteAll(handle_, bytes, dosPath_, target_, offset); }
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
  static constexpr ULONGLONG kRetryMillis = 1500;
  static constexpr DWORD kRetryStepMillis = 1;

  HANDLE handle_;
  HostFolder folder_;
  std::string tempPath_;
  std::string target_;
  std::string dosPath_;
  int64_t position_ = 0;  // where Write goes on
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> MakeReplacementFile(const ResolvedPath& path, std::string dosPath, HostFolder folder,
                                                const std::string& dir, const std::string& base) {
  std::string target = dir + base;
  // A fresh name beside the target, made new: never through a link.
  for (int attempt = 0;; ++attempt) {
    std::string temp = dir + TemporaryNameFor(base);
    HANDLE h = CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      return std::make_unique<ReplacementFile>(h, std::move(folder), temp, target, std::move(dosPath));
    }
    DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS && attempt < 100) continue;
    if (err == ERROR_PATH_NOT_FOUND) RaiseOpenFailure(err, dosPath, path);
    RaiseNoNewFileIn(err, dir.empty() ? "." : dir, dosPath, target);
  }
}

}  // namespace vexlor::dos
