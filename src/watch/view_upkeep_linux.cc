// The view's own folder on Linux: a link stands for each shared entry.
// Its entries are reached only through directory descriptors opened
// without following links, and the only entries ever removed are links of
// ours, looked at again under a name of our own before they go.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "watch/scoped_fd.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {
namespace {

constexpr std::string_view kTempPrefix = ".vexlor-link-";

std::string Reason(int err) { return std::strerror(err); }

// The names in an open folder, "." and ".." left out.
bool ListNames(int dirFd, std::vector<std::string>& names) {
  int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  rewinddir(dir);
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int err = errno;
  closedir(dir);
  errno = err;
  return err == 0;
}

// The link's target; nothing for what is no link.
std::optional<std::string> LinkTarget(int dirFd, const std::string& name) {
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char target[4096];
  ssize_t n = readlinkat(dirFd, name.c_str(), target, sizeof target);
  if (n < 0 || n == static_cast<ssize_t>(sizeof target)) return std::string();
  return std::string(target, static_cast<size_t>(n));
}

std::string TempName() {
  static std::atomic<unsigned> counter{0};
  return std::string(kTempPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// The folders links of ours point into: the one this form wants, and the
// other form's, whose links a change of form leaves.
struct LinkFolders {
  std::string wanted;
  std::string other;

  // Whether `target` is a link of ours named `name`: one at NAME of either
  // folder, or, under a name of our own (an upkeep cut short between its
  // two steps), at any name in them.
  bool Ours(const std::string& name, const std::string& target) const {
    bool temp = name.compare(0, kTempPrefix.size(), kTempPrefix) == 0;
    for (const std::string* folder : {&wanted, &other}) {
      if (target.size() <= folder->size() + 1 || target.compare(0, folder->size(), *folder) != 0 ||
          target[folder->size()] != '/') {
        continue;
      }
      std::string_view rest = std::string_view(target).substr(folder->size() + 1);
      if (temp ? rest.find('/') == std::string_view::npos : rest == name) return true;
    }
    return false;
  }
};

// Removes the link of ours `name`. The entry is first moved to a name of
// our own, so that what is removed is what was looked at: anything else
// put in its place meanwhile is moved back.
bool RemoveLink(int dirFd, const std::string& name, const LinkFolders& folders, std::string& error) {
  std::string temp = TempName();
  if (renameat(dirFd, name.c_str(), dirFd, temp.c_str()) != 0) {
    if (errno == ENOENT) return false;
    error = "cannot move the link " + name + ": " + Reason(errno);
    return false;
  }
  std::optional<std::string> target = LinkTarget(dirFd, temp);
  if (target && folders.Ours(name, *target)) {
    if (unlinkat(dirFd, temp.c_str(), 0) != 0) error = "cannot remove the link " + name + ": " + Reason(errno);
    return error.empty();
  }
  if (renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
    error = "a file put in place of the link " + name + " stays as " + temp + ": " + Reason(errno);
  }
  return false;
}

}  // namespace

std::string MakeViewFolders(const ViewPaths& view) {
  if (mkdir(view.folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return "cannot make the view folder " + view.folder + ": " + Reason(errno);
  }
  ScopedFd folder(open(view.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) {
    return view.folder + (errno == ELOOP || errno == ENOTDIR ? " is not a folder (a link or a file); remove it"
                                                             : ": " + Reason(errno));
  }
  if (mkdirat(folder.get(), kViewMenusName, 0755) != 0 && errno != EEXIST) {
    return "cannot make " + view.menus + ": " + Reason(errno);
  }
  struct stat st;
  if (fstatat(folder.get(), kViewMenusName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    return view.menus + " is not a folder (a link or a file); remove it";
  }
  return "";
}

ViewUpkeep KeepViewFolder(const ViewPaths& view, const std::string& sharedHostPath, ViewForm form) {
  ViewUpkeep result;
  ScopedFd shared(open(sharedHostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!shared.ok()) {
    result.error = "cannot read the display directory " + sharedHostPath + ": " + Reason(errno);
    return result;
  }
  ScopedFd folder(open(view.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  ScopedFd own(folder.ok() ? openat(folder.get(), kViewMenusName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : -1);
  if (!own.ok()) {
    result.error = "cannot open the view's own folder " + view.menus + ": " + Reason(errno);
    return result;
  }
  std::vector<std::string> sharedNames, ownNames;
  if (!ListNames(shared.get(), sharedNames)) {
    result.error = "cannot list the display directory " + sharedHostPath + ": " + Reason(errno);
    return result;
  }
  if (!ListNames(own.get(), ownNames)) {
    result.error = "cannot list " + view.menus + ": " + Reason(errno);
    return result;
  }

  LinkFolders folders = form == ViewForm::kNamespace ? LinkFolders{view.shared, sharedHostPath}
                                                     : LinkFolders{sharedHostPath, view.shared};
  std::vector<std::pair<std::string, OwnEntry>> told;
  for (const std::string& name : ownNames) {
    std::optional<std::string> target = LinkTarget(own.get(), name);
    OwnEntry entry = OwnEntry::kForeign;
    if (target && folders.Ours(name, *target)) {
      entry = *target == folders.wanted + "/" + name ? OwnEntry::kCurrent : OwnEntry::kStale;
    }
    told.emplace_back(name, entry);
  }

  for (const UpkeepStep& step : PlanUpkeep(told, sharedNames)) {
    if (step.kind != UpkeepStep::kAdd) {
      bool removed = RemoveLink(own.get(), step.name, folders, result.error);
      if (!result.error.empty()) return result;
      if (step.kind == UpkeepStep::kRemove) {
        result.removed += removed;
        continue;
      }
    }
    std::string target = folders.wanted + "/" + step.name;
    if (symlinkat(target.c_str(), own.get(), step.name.c_str()) == 0) {
      ++(step.kind == UpkeepStep::kAdd ? result.added : result.renewed);
    } else if (errno != EEXIST) {
      // EEXIST: something of its own came under that name meanwhile.
      result.error = "cannot make the link " + view.menus + "/" + step.name + ": " + Reason(errno);
      return result;
    }
  }
  return result;
}

}  // namespace vexlor::watch
