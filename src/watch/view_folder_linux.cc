// The view folder on Linux. Its entries are reached only through directory
// descriptors opened without following links, and the only entries ever
// removed are links: what the display folders hold is outside input.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "dos/error.h"
#include "watch/scoped_fd.h"
#include "watch/view_folder.h"

namespace vexlor::watch {
namespace {

constexpr char kTempPrefix[] = ".vexlor-link-";

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return folded;
}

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

std::string ReadLinkAt(int dirFd, const std::string& name) {
  char target[4096];
  ssize_t n = readlinkat(dirFd, name.c_str(), target, sizeof target);
  return n < 0 || n == static_cast<ssize_t>(sizeof target) ? std::string() : std::string(target, static_cast<size_t>(n));
}

std::string TempName() {
  static std::atomic<unsigned> counter{0};
  return kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Removes the link `name`. The entry is first moved to a name of our own, so
// that what is removed is what was looked at: a menu renamed over the link
// meanwhile is moved back.
bool RemoveLink(int dirFd, const std::string& name, std::string& error) {
  std::string temp = TempName();
  if (renameat(dirFd, name.c_str(), dirFd, temp.c_str()) != 0) {
    if (errno == ENOENT) return false;
    error = "cannot move the link " + name + ": " + Reason(errno);
    return false;
  }
  struct stat st;
  if (fstatat(dirFd, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    if (unlinkat(dirFd, temp.c_str(), 0) != 0) error = "cannot remove the link " + name + ": " + Reason(errno);
    return error.empty();
  }
  if (renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
    error = "a file put in place of the link " + name + " stays as " + temp + ": " + Reason(errno);
  }
  return false;
}

}  // namespace

bool ViewsSupported() { return true; }

dos::HostFolder OpenViewMenus(const ViewPaths& view) {
  ScopedFd folder(open(view.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const std::string& failed = folder.ok() ? view.menus : view.folder;
  ScopedFd own(folder.ok() ? openat(folder.get(), kViewMenusName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
  if (!own.ok()) {
    int err = errno;
    if (err == ENOTDIR || err == ELOOP) {
      dos::RaiseAt(dos::kPermissionDenied,
                   "not a folder (a link or a file): no build writes through it; remove it, and vexwatch --run "
                   "makes the view again",
                   "", failed);
    }
    dos::RaiseAt(err == ENOENT ? dos::kPathNotFound : dos::kPathFileAccess, Reason(err), "", failed);
  }
  return dos::HostFolder::Adopt(own.release(), view.menus);
}

ViewState ReadViewState(const ViewPaths& view, std::string* problem) {
  auto say = [&](const std::string& what) {
    if (problem) *problem = what;
  };
  ScopedFd folder(open(view.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) {
    if (errno == ELOOP || errno == ENOTDIR) {
      say(view.folder + " is not a folder (a link or a file): it is no view");
    } else if (errno != ENOENT) {
      say(view.folder + ": " + Reason(errno));
    }
    return ViewState::kNone;
  }
  ScopedFd marker(
      openat(folder.get(), kViewMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!marker.ok()) {
    if (errno != ENOENT) say(view.marker + ": " + Reason(errno));
    return ViewState::kIdle;
  }
  struct stat st;
  if (fstat(marker.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    say(view.marker + " is not a file");
    return ViewState::kIdle;
  }
  // Only tested: the lock of a live run is never taken from it.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(marker.get(), F_OFD_GETLK, &lock) != 0) {
    say(view.marker + ": " + Reason(errno));
    return ViewState::kIdle;
  }
  return lock.l_type == F_UNLCK ? ViewState::kIdle : ViewState::kLive;
}

LinkUpkeep UpdateViewLinks(const ViewPaths& view, const std::string& sharedHostPath) {
  LinkUpkeep result;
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

  // What the node holds of its own hides the shared entry of that name in
  // any case: DOS would see two files of one name.
  std::map<std::string, std::string> links;  // name -> target
  std::set<std::string> ownFolded;
  for (const std::string& name : ownNames) {
    struct stat st;
    if (fstatat(own.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      links[name] = ReadLinkAt(own.get(), name);
    } else {
      ownFolded.insert(Folded(name));
    }
  }
  std::map<std::string, std::string> wanted;
  for (const std::string& name : sharedNames) {
    if (name[0] == '.' || ownFolded.count(Folded(name))) continue;
    wanted[name] = view.shared + "/" + name;
  }

  for (const auto& [name, target] : links) {
    auto it = wanted.find(name);
    if (it != wanted.end() && it->second == target) {
      wanted.erase(it);
      continue;
    }
    if (RemoveLink(own.get(), name, result.error)) ++result.removed;
    if (!result.error.empty()) return result;
  }
  for (const auto& [name, target] : wanted) {
    if (symlinkat(target.c_str(), own.get(), name.c_str()) == 0) {
      ++result.added;
    } else if (errno != EEXIST) {
      // EEXIST: something of its own came under that name meanwhile.
      result.error = "cannot make the link " + view.menus + "/" + name + ": " + Reason(errno);
      return result;
    }
  }
  return result;
}

}  // namespace vexlor::watch
