// The view's own folder on Windows, a drive view's: a hard link stands for
// each shared file where the file system makes one (the same file, so a
// change in place is seen at once; one made again when the shared file is
// replaced), a copy otherwise (made again when the shared file changes).
// What the upkeep made is known by its file id, recorded beside the folder
// in CONFIG.view\display.lst, so nothing else there is ever replaced or
// removed. Both folders of the view are held without delete sharing while
// the upkeep works, so every name joined to their paths stays in them;
// every entry is opened as itself (a link is never followed), and a new
// entry is made under a name of our own, looked at, and only then renamed
// into place.
#include <windows.h>

#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "dos/error.h"
#include "dos/host_folder.h"
#include "dos/text_win32.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {
namespace {

using dos::Narrow;
using dos::SystemMessage;
using dos::Widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The record is a few lines a file; one much longer is none of ours.
constexpr DWORD kLongestRecord = 1 << 20;

bool IsPlainFile(DWORD attributes) {
  return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// A file that another program holds open (an emulator showing it) cannot be
// renamed or removed until it lets go.
bool HeldOpen(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION;
}

bool SameFile(const dos::FileStamp& a, const dos::FileStamp& b) { return a.device == b.device && a.file == b.file; }

// The names of a folder's entries, "." and ".." left out, each with its
// attributes.
bool ListEntries(const std::string& folder, std::vector<std::pair<std::string, DWORD>>& entries, DWORD& err) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(Join(folder, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND;
  }
  do {
    std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") entries.emplace_back(name, found.dwFileAttributes);
  } while (FindNextFileW(search, &found));
  err = GetLastError();
  FindClose(search);
  return err == ERROR_NO_MORE_FILES;
}

// What the upkeep made in the view's folder that is no link: by name, the
// entry made and the shared file it came from. A hard link is known by its
// file id alone (it changes with the shared file); a copy by its whole
// stamp, since a file made after it may get its file id again (file
// systems without lasting ids, as those that make no hard links), and one
// the host changed in place is the host's own from then on.
struct Carried {
  bool copy = false;
  dos::FileStamp made;  // a hard link's write time and size are left 0
  dos::FileStamp source;
  bool Is(const dos::FileStamp& stamp) const {
    return copy ? stamp == made : stamp.device == made.device && stamp.file == made.file;
  }
};
using Record = std::map<std::string, Carried>;

// One line a file: "link" or "copy", the made entry's volume, file id,
// write time and size, the source's, then the name; tabs between (no
// Windows name holds one). A line that is not so is passed over.
std::string RecordText(const Record& record) {
  std::ostringstream out;
  for (const auto& [name, c] : record) {
    out << (c.copy ? "copy" : "link");
    for (const dos::FileStamp* s : {&c.made, &c.source}) {
      out << '\t' << s->device << '\t' << s->file << '\t' << s->writeTime << '\t' << s->size;
    }
    out << '\t' << name << "\r\n";
  }
  return out.str();
}

Record ParseRecord(const std::string& text) {
  Record record;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string kind, name;
    Carried c;
    if (!std::getline(fields, kind, '\t') || (kind != "copy" && kind != "link")) continue;
    c.copy = kind == "copy";
    char tab = 0;
    if (!(fields >> c.made.device >> c.made.file >> c.made.writeTime >> c.made.size >> c.source.device >>
          c.source.file >> c.source.writeTime >> c.source.size) ||
        !fields.get(tab) || tab != '\t' || !std::getline(fields, name) || name.empty()) {
      continue;
    }
    record[name] = c;
  }
  return record;
}

// The record as the view folder holds it: only a regular file at its name,
// opened as itself and never waited on; none when there is none.
Record ReadRecord(const ViewPaths& view) {
  HANDLE h = CreateFileW(Widen(view.record).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  std::string text;
  if (GetFileInformationByHandle(h, &info) && IsPlainFile(info.dwFileAttributes) && info.nFileSizeHigh == 0 &&
      info.nFileSizeLow <= kLongestRecord) {
    text.resize(info.nFileSizeLow);
    DWORD n = 0;
    if (!ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr)) n = 0;
    text.resize(n);
  }
  CloseHandle(h);
  return ParseRecord(text);
}

// Copies the regular file `from` into a new file `to`; returns the source's
// stamp as it was read, and the copy's, or the error.
DWORD CopyPlainFile(const std::string& from, const std::string& to, Carried& carried) {
  HANDLE in = CreateFileW(Widen(from).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return GetLastError();
  std::optional<dos::FileStamp> source = dos::StampOfHandle(in);
  if (!source) {
    CloseHandle(in);
    return ERROR_FILE_NOT_FOUND;
  }
  carried.source = *source;
  HANDLE out = CreateFileW(Widen(to).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    CloseHandle(in);
    return err;
  }
  DWORD err = ERROR_SUCCESS;
  char buffer[65536];
  for (DWORD n = 0;;) {
    if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
      err = GetLastError();
      break;
    }
    if (n == 0) break;
    DWORD written = 0;
    if (!WriteFile(out, buffer, n, &written, nullptr) || written != n) {
      err = GetLastError();
      break;
    }
  }
  if (!CloseHandle(out) && err == ERROR_SUCCESS) err = GetLastError();
  CloseHandle(in);
  // Stamped once closed: a file's write time may be set as it closes.
  std::optional<dos::FileStamp> made = err == ERROR_SUCCESS ? dos::StampAt(to) : std::nullopt;
  if (!made) {
    DeleteFileW(Widen(to).c_str());
    return err == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : err;
  }
  carried.copy = true;
  carried.made = *made;
  return ERROR_SUCCESS;
}

class Upkeep {
 public:
  Upkeep(const ViewPaths& view, std::string shared, ViewUpkeep& result)
      : view_(view), shared_(std::move(shared)), result_(result) {}

  void Run() {
    std::optional<dos::HostFolder> folder, own;
    try {
      folder.emplace(view_.folder, "", dos::FolderLink::kRefuse);
      own.emplace(view_.menus, "", dos::FolderLink::kRefuse);
    } catch (const dos::DosError& e) {
      result_.error = "cannot open the view's own folder " + view_.menus + ": " + e.what();
      return;
    }
    std::vector<std::pair<std::string, DWORD>> sharedEntries, ownEntries;
    DWORD err = 0;
    if (!ListEntries(shared_, sharedEntries, err)) {
      result_.error = "cannot list the display directory " + shared_ + ": " + SystemMessage(err);
      return;
    }
    if (!ListEntries(view_.menus, ownEntries, err)) {
      result_.error = "cannot list " + view_.menus + ": " + SystemMessage(err);
      return;
    }
    // Only the shared folder's files are carried: a hard link or a copy
    // stands for a file alone.
    std::vector<std::string> sharedFiles;
    for (const auto& [name, attributes] : sharedEntries) {
      if (IsPlainFile(attributes)) sharedFiles.push_back(name);
    }
    Record before = ReadRecord(view_);
    std::vector<std::pair<std::string, OwnEntry>> told;
    for (const auto& [name, attributes] : ownEntries) told.emplace_back(name, Tell(name, attributes, before));

    for (const UpkeepStep& step : PlanUpkeep(told, sharedFiles)) {
      if (step.kind == UpkeepStep::kRemove) {
        if (Take(step.name) == Taken::kYes) ++result_.removed;
      } else {
        Put(step.name, step.kind == UpkeepStep::kRenew);
      }
      // A file held open waits for the next look; the others go on.
      if (!result_.error.empty() && !result_.retry) break;
    }
    if (RecordText(record_) != RecordText(before)) {
      try {
        folder->WriteWhole(kViewRecordName, RecordText(record_));
      } catch (const dos::DosError& e) {
        if (result_.error.empty()) result_.error = "cannot keep the record " + view_.record + ": " + e.what();
      }
    }
  }

 private:
  // Whether the entry `name` of the view's folder is one the upkeep made:
  // its file id the one recorded, or the shared file's own (a hard link
  // whose record went); what is so is kept in the new record.
  OwnEntry Tell(const std::string& name, DWORD attributes, const Record& before) {
    if (!IsPlainFile(attributes)) return OwnEntry::kForeign;
    std::optional<dos::FileStamp> stamp = dos::StampAt(Join(view_.menus, name));
    if (!stamp) return OwnEntry::kForeign;
    std::optional<dos::FileStamp> source = dos::StampAt(Join(shared_, name));
    auto it = before.find(name);
    Carried carried;
    if (it != before.end() && it->second.Is(*stamp)) {
      carried = it->second;
    } else if (source && SameFile(*source, *stamp)) {
      carried.made = carried.source = *source;
      carried.made.writeTime = carried.made.size = 0;
    } else {
      return OwnEntry::kForeign;
    }
    ours_[name] = carried;
    record_[name] = carried;
    bool current = source && (carried.copy ? *source == carried.source : SameFile(*source, *stamp));
    return current ? OwnEntry::kCurrent : OwnEntry::kStale;
  }

  enum class Taken { kYes, kNo, kFailed };

  // Moves the entry of ours `name` out of the way under a name of our own
  // and removes it there, once it is seen to be what was looked at; what
  // was put in its place meanwhile is moved back (kNo, as for one gone).
  Taken Take(const std::string& name) {
    std::string temp = dos::TemporaryNameFor(name);
    std::wstring from = Widen(Join(view_.menus, name)), aside = Widen(Join(view_.menus, temp));
    if (!MoveFileExW(from.c_str(), aside.c_str(), 0)) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND) {
        record_.erase(name);
        return Taken::kNo;
      }
      Failed("cannot move " + Join(view_.menus, name) + " out of the way", err);
      return Taken::kFailed;
    }
    std::optional<dos::FileStamp> stamp = dos::StampAt(Join(view_.menus, temp));
    if (stamp && ours_[name].Is(*stamp)) {
      record_.erase(name);
      if (!DeleteFileW(aside.c_str())) {
        Failed("cannot remove " + Join(view_.menus, temp), GetLastError());
        return Taken::kFailed;
      }
      return Taken::kYes;
    }
    record_.erase(name);
    if (!MoveFileExW(aside.c_str(), from.c_str(), 0)) {
      Failed("a file put in place of " + Join(view_.menus, name) + " stays as " + temp, GetLastError());
      return Taken::kFailed;
    }
    return Taken::kNo;
  }

  // Makes the entry for the shared file `name`: under a name of our own,
  // then, once it is the shared file's or its copy, in place of the old one.
  void Put(const std::string& name, bool renew) {
    std::string temp = dos::TemporaryNameFor(name);
    std::string source = Join(shared_, name), made = Join(view_.menus, temp);
    std::optional<dos::FileStamp> shared = dos::StampAt(source);
    if (!shared) return;  // gone, or no file now: the next look says
    Carried carried;
    if (CreateHardLinkW(Widen(made).c_str(), Widen(source).c_str(), nullptr)) {
      std::optional<dos::FileStamp> linked = dos::StampAt(made);
      if (!linked || !SameFile(*linked, *shared)) {
        DeleteFileW(Widen(made).c_str());
        return;  // the shared file was replaced meanwhile: the next look says
      }
      carried.made = carried.source = *linked;
      carried.made.writeTime = carried.made.size = 0;
    } else if (DWORD err = CopyPlainFile(source, made, carried); err != ERROR_SUCCESS) {
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return;
      Failed("cannot copy " + source + " into " + view_.menus, err);
      return;
    }
    if (renew && Take(name) == Taken::kFailed) {
      DeleteFileW(Widen(made).c_str());
      return;
    }
    if (!MoveFileExW(Widen(made).c_str(), Widen(Join(view_.menus, name)).c_str(), 0)) {
      DWORD err = GetLastError();
      DeleteFileW(Widen(made).c_str());
      // Something of its own came under that name meanwhile: it stays.
      if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) {
        Failed("cannot put " + Join(view_.menus, name) + " in place", err);
      }
      return;
    }
    // A copy is known by its stamp where it stands: a file system without
    // lasting file ids may give it another one as it is renamed.
    if (carried.copy) {
      if (std::optional<dos::FileStamp> placed = dos::StampAt(Join(view_.menus, name))) carried.made = *placed;
    }
    record_[name] = carried;
    ++(renew ? result_.renewed : result_.added);
  }

  // The first failure is said; one of a file held open is tried again.
  void Failed(const std::string& what, DWORD err) {
    if (!result_.error.empty()) return;
    result_.retry = HeldOpen(err);
    result_.error = what + ": " + (HeldOpen(err) ? "another program holds it open" : SystemMessage(err));
  }

  const ViewPaths& view_;
  std::string shared_;
  ViewUpkeep& result_;
  Record ours_;    // what the upkeep made, as the folder holds it now
  Record record_;  // what it made, as it is to be recorded
};

}  // namespace

std::string MakeViewFolders(const ViewPaths& view) {
  for (const std::string* path : {&view.folder, &view.menus}) {
    if (!CreateDirectoryW(Widen(*path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return "cannot make the view folder " + *path + ": " + SystemMessage(GetLastError());
    }
    DWORD attributes = GetFileAttributesW(Widen(*path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return *path + " is not a folder (a link or a file); remove it";
    }
  }
  return "";
}

ViewUpkeep KeepViewFolder(const ViewPaths& view, const std::string& sharedHostPath, ViewForm form) {
  ViewUpkeep result;
  if (form == ViewForm::kNamespace) return result;  // no namespaces on Windows
  Upkeep(view, sharedHostPath, result).Run();
  return result;
}

}  // namespace vexlor::watch
