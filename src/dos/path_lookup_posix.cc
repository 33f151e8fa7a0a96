// DOS paths on a POSIX host: names are case-sensitive here, so each
// component is looked up case-blind in its directory.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "dos/ascii.h"
#include "dos/error.h"
#include "dos/path_lookup.h"

namespace vexlor::dos {
namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path, unsigned* mode = nullptr) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (mode) *mode = st.st_mode;
  return true;
}

// The entry of `dir` that equals `name` with ASCII letters folded, the first
// in byte order when several do. Empty when none does. `dirFound` tells
// whether the directory itself could be read.
std::string FindFolded(const std::string& dir, const std::string& name, bool& dirFound) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  dirFound = d != nullptr;
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (FoldedEqual(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  closedir(d);
  return best;
}

}  // namespace

const char kRootWords[] = "; a path without a drive letter starts at the host's root /";

std::string AbsoluteHostPath(const std::string& hostPath) {
  if (!hostPath.empty() && hostPath[0] == '/') return hostPath;
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return hostPath;
  cwd.resize(cwd.find('\0'));
  if (hostPath.empty() || hostPath == ".") return cwd;
  return Join(cwd, hostPath.substr(0, 2) == "./" ? hostPath.substr(2) : hostPath);
}

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return std::string(value ? value : "");
  };
}

std::string UnmappedDriveRoot(char, const std::string& variable, const std::string& dosPath) {
  RaiseAt(kDeviceUnavailable, variable + " is not set", dosPath, "");
}

void LookUpComponents(ResolvedPath& resolved, const std::vector<std::string>& parts) {
  std::string& path = resolved.hostPath;
  // Most names are written as they are on disk: when the whole path exists
  // as written, every component on the way does too, and the lookup below
  // would give the same path.
  std::string asWritten = path;
  for (const std::string& part : parts) asWritten = Join(asWritten, part);
  if (Exists(asWritten, &resolved.foundMode)) {
    path = std::move(asWritten);
    return;
  }

  // While every component so far is as written, the last one is the path
  // just found missing.
  bool asWrittenSoFar = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = Join(path, part);
    bool knownMissing = asWrittenSoFar && i + 1 == parts.size();
    if (part == "." || part == ".." || !resolved.parentExists || (!knownMissing && Exists(exact))) {
      path = exact;
    } else {
      asWrittenSoFar = false;
      bool dirFound = false;
      std::string folded = FindFolded(path, part, dirFound);
      if (!dirFound) {
        resolved.parentExists = false;
        resolved.missingFolder = path.empty() ? "." : path;
      }
      path = folded.empty() ? exact : Join(path, folded);
      if (i + 1 == parts.size()) resolved.fileMissing = dirFound && folded.empty();
      // A directory on the way that is not there at all.
      if (folded.empty() && i + 1 < parts.size() && resolved.parentExists) {
        resolved.parentExists = false;
        resolved.missingFolder = path;
      }
    }
  }
}

}  // namespace vexlor::dos
