// A folder held by a handle that does not share deleting: while it is
// held, the folder cannot be renamed or removed, so every name joined to
// its path stays in it. Files are made with CREATE_NEW, which makes nothing
// through a link, and a link (a reparse point) is opened as itself.
#include <windows.h>

#include <utility>

#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_error.h"
#include "dos/host_folder.h"
#include "dos/text_win32.h"

namespace vexlor::dos {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Nanoseconds since 1970: a FILETIME counts 100 ns from 1601, which in
// nanoseconds overflows 64 bits for any date after 1893; from 1970 they fit
// until 2262.
int64_t Nanoseconds(const FILETIME& t) {
  constexpr uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
  // The halves are joined by a shift because a FILETIME is only aligned to 4 bytes and must not be
  // read through a 64-bit pointer.
  uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // Both sides are signed, so a date before 1970 comes out negative. One second after 1970 is
  // 116444736010000000 ticks, which leaves 10000000 and gives 1000000000 ns.
  return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kTicksFrom1601To1970)) * 100;
}

// A link carries the reparse bit even when its target is an ordinary file, so links fail here
// along with folders and devices.
bool IsPlainFile(DWORD attributes) {
  return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

HostFolder::HostFolder(const std::string& hostPath, const std::string& dosPath, FolderLink link)
    : hostPath_(hostPath) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. With kRefuse a link is opened
  // as itself, so the check below sees its own reparse bit and not the target's attributes.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link == FolderLink::kRefuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // An empty path means the current folder. FILE_LIST_DIRECTORY matters beyond listing: Windows
  // applies share modes only to opens that ask for data or delete access, so FILE_READ_ATTRIBUTES
  // alone would not hold the folder in place.
  HANDLE h = CreateFileW(Widen(hostPath.empty() ? "." : hostPath).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      RaiseAt(kPathNotFound, "no folder " + AbsoluteHostPath(hostPath), dosPath, AbsoluteHostPath(hostPath));
    }
    RaiseWithSystemWords(err, "", dosPath, hostPath);
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(h, &info);
  // Tested before the folder bit, since a link to a folder has both bits and would pass the next
  // check.
  if (known && link == FolderLink::kRefuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // handle_ is not set yet, and no destructor runs for a constructor that throws, so h is closed
    // by hand before each raise.
    CloseHandle(h);
    RaiseAt(kPermissionDenied, "a link, not a folder: nothing is written through a link", dosPath,
            AbsoluteHostPath(hostPath));
  }
  // The open also succeeds on ordinary files, so the folder bit has to be checked. `!known` comes
  // first because info is not filled in when the query failed.
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    RaiseAt(kPathNotFound, "not a folder", dosPath, AbsoluteHostPath(hostPath));
  }
  handle_ = h;
}

// The handle's own folder is named by the path it has now: the handle does
// not share deleting, so the folder keeps that path while it is held.
HostFolder HostFolder::Adopt(long long handed, const std::string& name, const std::string& dosPath) {
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(handed));
  BY_HANDLE_FILE_INFORMATION info;
  // Zero and negative numbers are refused before Windows sees them; -1 is both
  // INVALID_HANDLE_VALUE and the pseudo handle of the current process. A raise in this method
  // leaves the handle open, as ownership passes only when handle_ is set.
  if (handed <= 0 || !GetFileInformationByHandle(h, &info)) {
    RaiseAt(kBadFileNameOrNumber, "handle " + std::to_string(handed) + " is not open", dosPath, "");
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    RaiseAt(kBadFileNameOrNumber, "handle " + std::to_string(handed) + " is open, but not on a folder", dosPath, "");
  }
  std::wstring path(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  // On success n leaves out the closing null; when the buffer is too small it is the size needed,
  // so n >= path.size() means the path did not fit.
  if (n == 0 || n >= path.size()) RaiseWithSystemWords(GetLastError(), "the folder has no path", dosPath, name);
  path.resize(n);
  // The longer prefix is tested first because the shorter one matches it too.
  // `\\?\UNC\server\share` loses 8 characters and gets two backslashes back, giving
  // `\\server\share`; `\\?\C:\data` loses 4 and becomes `C:\data`.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  HostFolder folder;
  folder.hostPath_ = Narrow(path);
  folder.handle_ = h;
  // Held here from now on, and handed to nothing this process starts.
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  return folder;
}

// Both objects hold the same folder through handles of their own, so either may go first and the
// folder stays held until the second is closed. FALSE keeps the new handle from being inherited by
// child processes.
HostFolder HostFolder::Duplicate() const {
  HostFolder copy;
  copy.hostPath_ = hostPath_;
  HANDLE process = GetCurrentProcess();
  HANDLE h = nullptr;
  if (!DuplicateHandle(process, handle_, process, &h, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    RaiseWithSystemWords(GetLastError(), "the folder cannot be held twice", "", hostPath_);
  }
  copy.handle_ = h;
  return copy;
}

// The source is left with a null handle, so its destructor closes nothing and the handle is closed
// once.
HostFolder::HostFolder(HostFolder&& other) noexcept
    : hostPath_(std::move(other.hostPath_)), handle_(std::exchange(other.handle_, nullptr)) {}

HostFolder& HostFolder::operator=(HostFolder&& other) noexcept {
  // Without this test a self-move would close the handle and then keep its dead value.
  if (this != &other) {
    if (handle_) CloseHandle(handle_);
    hostPath_ = std::move(other.hostPath_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

HostFolder::~HostFolder() {
  if (handle_) CloseHandle(handle_);
}

// A separator is added only where the path lacks one: `C:\a` and `x` give `C:\a\x`, while `C:\`
// gives `C:\x`. With an empty path the bare name is resolved against the current folder, matching
// the constructor.
std::string HostFolder::PathOf(std::string_view name) const {
  if (hostPath_.empty()) return std::string(name);
  char last = hostPath_.back();
  return hostPath_ + (last == '\\' || last == '/' ? "" : "\\") + std::string(name);
}

EntryKind HostFolder::Kind(const std::string& name) const {
  DWORD attributes = GetFileAttributesW(Widen(PathOf(name)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kNone;
  // Comes before the folder test because a link to a folder has the folder bit as well.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

// Volume serial and file index identify the file itself, while write time and size show changes to
// it. The handle stays the caller's to close.
std::optional<FileStamp> StampOfHandle(void* handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || !IsPlainFile(info.dwFileAttributes)) return std::nullopt;
  return FileStamp{info.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                   Nanoseconds(info.ftLastWriteTime),
                   static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow)};
}

// Links are opened as themselves and folders can be opened too, but StampOfHandle turns both away,
// so they give nullopt just as a missing file does.
std::optional<FileStamp> StampAt(const std::string& hostPath) {
  HANDLE h = CreateFileW(Widen(hostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileStamp> stamp = StampOfHandle(h);
  CloseHandle(h);
  return stamp;
}

std::optional<FileStamp> HostFolder::Stamp(const std::string& name) const { return StampAt(PathOf(name)); }

std::vector<std::string> HostFolder::Names() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(PathOf("*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // The root of a drive has no "." or ".." entries, so an empty one reports that nothing was
    // found; that is an empty list, not a failure.
    if (err == ERROR_FILE_NOT_FOUND) return names;
    RaiseWithSystemWords(err, "the folder cannot be listed", "", hostPath_);
  }
  do {
    std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The bytes go to a new temporary file in the same folder, which then takes the place of `name` in
// one move. Until that move, `name` keeps its old contents.
void HostFolder::WriteWhole(const std::string& name, std::string_view bytes) const {
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
    temp = TemporaryNameFor(name);
    h = CreateFileW(Widen(PathOf(temp)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Only a name already taken is worth another try; any other error would repeat, so it ends the
    // loop at once.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    RaiseWithSystemWords(GetLastError(), "no new file can be made in " + AbsoluteHostPath(hostPath_), "", PathOf(name));
  }
  DWORD err = ERROR_SUCCESS;
  for (std::string_view rest = bytes; !rest.empty();) {
    DWORD n = 0;
    if (!WriteFile(h, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr)) {
      err = GetLastError();
      break;
    }
    rest.remove_prefix(n);
  }
  // The handle is closed whether or not the writing failed, and the first error is the one kept. A
  // failed close counts as a failed write and stops the move below.
  if (!CloseHandle(h) && err == ERROR_SUCCESS) err = GetLastError();
  if (err == ERROR_SUCCESS &&
      !MoveFileExW(Widen(PathOf(temp)).c_str(), Widen(PathOf(name)).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    err = GetLastError();
  }
  if (err != ERROR_SUCCESS) {
    // err was saved earlier, so this call cannot overwrite the error that is raised.
    DeleteFileW(Widen(PathOf(temp)).c_str());
    RaiseWithSystemWords(err, "", "", PathOf(name));
  }
}

// A file is opened here with the sharing its readers allow, and a flag the
// wait program may hold open cannot be cut: the caller writes `to` whole.
bool HostFolder::RewriteAs(const std::string&, const std::string&, std::string_view) const { return false; }

// False means only that `from` was not there; other failures are raised. An existing file at `to`
// is replaced.
bool HostFolder::Rename(const std::string& from, const std::string& to) const {
  if (MoveFileExW(Widen(PathOf(from)).c_str(), Widen(PathOf(to)).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND) return false;
  RaiseWithSystemWords(err, "it cannot be renamed " + to, "", PathOf(from));
}

bool HostFolder::Remove(const std::string& name) const {
  std::wstring path = Widen(PathOf(name));
  DWORD attributes = GetFileAttributesW(path.c_str());
  // Attributes are read first because they decide which call removes the entry. A real folder goes
  // to DeleteFileW, which refuses it, so that case ends in a raise.
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A link to a folder goes as a folder does; what it names stays.
  bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                     ? RemoveDirectoryW(path.c_str())
                     : DeleteFileW(path.c_str());
  if (removed) return true;
  DWORD err = GetLastError();
  // The entry may vanish between the two calls; that counts the same as never having been there.
  if (err == ERROR_FILE_NOT_FOUND) return false;
  RaiseWithSystemWords(err, "it cannot be removed", "", PathOf(name));
}

std::vector<std::string> HostFolder::RemoveStaleTemporaries(std::chrono::system_clock::time_point writtenBefore,
                                                            bool* youngLeft) const {
  std::vector<std::string> removed;
  if (youngLeft) *youngLeft = false;
  // File times count 100 ns ticks from 1601, the system's clock from 1970.
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  constexpr int64_t k1601To1970 = 11644473600LL * 10000000;
  // Rounding down keeps the cutoff from passing the time asked for. One second after 1970 gives
  // 10000000 + 116444736000000000 = 116444736010000000.
  int64_t cutoff = std::chrono::floor<Ticks>(writtenBefore.time_since_epoch()).count() + k1601To1970;
  auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(PathOf("*")).c_str(), &found);
  // A folder that cannot be listed gives an empty result here, where Names raises.
  if (search == INVALID_HANDLE_VALUE) return removed;
  do {
    std::string name = Narrow(found.cFileName);
    // In a do-while, `continue` jumps to the condition, so FindNextFileW still moves on to the
    // next entry.
    if (!IsTemporaryName(name) || !IsPlainFile(found.dwFileAttributes)) continue;
    // A file written exactly at the cutoff counts as young and stays.
    if (ticks(found.ftLastWriteTime) >= cutoff) {
      if (youngLeft) *youngLeft = true;
      continue;
    }
    // A file that cannot be deleted is passed over without a raise and is missing from the result.
    if (DeleteFileW(Widen(PathOf(name)).c_str())) removed.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

}  // namespace vexlor::dos
