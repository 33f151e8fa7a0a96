// DOS path text to host path: drives, separators, case-blind lookup.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos/error.h"
#include "dos/file_system.h"

namespace vexlor::dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool FoldedEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool IsBadNameByte(unsigned char c) {
  return c < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"';
}

std::vector<std::string> SplitComponents(const std::string& rest) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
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

std::string BadNameReason(const std::string& part, char c) {
  std::string shown = static_cast<unsigned char>(c) < 0x20 ? "a control character" : std::string("\"") + c + "\"";
  return "\"" + part + "\" holds " + shown + ", which no file name may hold";
}

}  // namespace

std::string AbsoluteHostPath(const std::string& hostPath) {
  if (!hostPath.empty() && hostPath[0] == '/') return hostPath;
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return hostPath;
  cwd.resize(cwd.find('\0'));
  if (hostPath.empty() || hostPath == ".") return cwd;
  return Join(cwd, hostPath.substr(0, 2) == "./" ? hostPath.substr(2) : hostPath);
}

std::string DescribeMissingFolder(const std::string& dosPath, const ResolvedPath& resolved) {
  std::string folder = resolved.missingFolder.empty() ? resolved.hostPath : resolved.missingFolder;
  std::string words = "no folder " + AbsoluteHostPath(folder);
  if (!resolved.driveVariable.empty() && folder == resolved.driveRoot) {
    words += ", which " + resolved.driveVariable + " names as drive " + std::string(1, AsciiUpper(dosPath[0])) + ":";
  } else if (resolved.driveVariable.empty() && !dosPath.empty() && IsSeparator(dosPath[0])) {
    words += "; a path without a drive letter starts at the host's root /";
  }
  return words;
}

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return std::string(value ? value : "");
  };
}

ResolvedPath ResolveDosPath(const std::string& dosPath, const EnvLookup& env) {
  if (dosPath.empty()) Raise(kBadFileNameOrNumber, "the file name is empty");

  bool hasDrive = dosPath.size() >= 2 && IsAsciiLetter(dosPath[0]) && dosPath[1] == ':';
  std::string rest = hasDrive ? dosPath.substr(2) : dosPath;
  std::vector<std::string> parts = SplitComponents(rest);
  if (parts.empty()) RaiseAt(kBadFileNameOrNumber, "the path names no file", dosPath, "");
  for (const std::string& part : parts) {
    for (char c : part) {
      if (IsBadNameByte(static_cast<unsigned char>(c))) RaiseAt(kBadFileName, BadNameReason(part, c), dosPath, "");
    }
  }

  ResolvedPath resolved;
  std::string& path = resolved.hostPath;
  if (hasDrive) {
    resolved.driveVariable = std::string("VEXLOR_DRIVE_") + AsciiUpper(dosPath[0]);
    path = env(resolved.driveVariable);
    resolved.driveRoot = path;
    if (path.empty()) RaiseAt(kDeviceUnavailable, resolved.driveVariable + " is not set", dosPath, "");
  } else if (IsSeparator(dosPath[0])) {
    path.assign(1, '/');  // (assign: sidesteps a false -Wrestrict in g++ 12)
  }

  // Most names are written as they are on disk: when the whole path exists
  // as written, every component on the way does too, and the lookup below
  // would give the same path.
  std::string asWritten = path;
  for (const std::string& part : parts) asWritten = Join(asWritten, part);
  if (Exists(asWritten)) {
    path = std::move(asWritten);
    return resolved;
  }

  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = Join(path, part);
    if (part == "." || part == ".." || !resolved.parentExists || Exists(exact)) {
      path = exact;
    } else {
      bool dirFound = false;
      std::string folded = FindFolded(path, part, dirFound);
      if (!dirFound) {
        resolved.parentExists = false;
        resolved.missingFolder = path.empty() ? "." : path;
      }
      path = folded.empty() ? exact : Join(path, folded);
      // A directory on the way that is not there at all.
      if (folded.empty() && i + 1 < parts.size() && resolved.parentExists) {
        resolved.parentExists = false;
        resolved.missingFolder = path;
      }
    }
  }
  return resolved;
}

}  // namespace vexlor::dos
