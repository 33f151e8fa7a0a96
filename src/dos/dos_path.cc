// DOS path text to host path: drives, separators and bad names here; the
// lookup on the host's file system in the platform's own file.
#include <string>
#include <vector>

#include "dos/ascii.h"
#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/path_lookup.h"

namespace vexlor::dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsBadNameByte(unsigned char c) {
  return IsControlByte(c) || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"';
}

// Empty components are dropped, so "\BBS//NODE1\" gives BBS and NODE1. The result no longer shows
// a leading separator, so the caller has to look for one in the path itself.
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

// "." and ".." as DOS takes them on a drive: by name, ".." at the drive's
// root staying at the root, so no path leaves the drive's folder; the host
// never sees them, nor a link on the way that ".." would climb out of.
std::vector<std::string> WithinDrive(const std::vector<std::string>& parts) {
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (part != ".") {
      kept.push_back(part);
    }
  }
  return kept;
}

std::string BadNameReason(const std::string& part, char c) {
  std::string shown = IsControlByte(static_cast<unsigned char>(c)) ? "a control character" : std::string("\"") + c + "\"";
  return "\"" + part + "\" holds " + shown + ", which no file name may hold";
}

}  // namespace

// One look along the text, making nothing: every path opened passes here.
std::string BadNameIn(const std::string& dosPath) {
  size_t partStart = HasDriveLetter(dosPath) ? 2 : 0;
  for (size_t i = partStart; i < dosPath.size(); ++i) {
    char c = dosPath[i];
    if (IsSeparator(c)) {
      partStart = i + 1;
    } else if (IsBadNameByte(static_cast<unsigned char>(c))) {
      size_t partEnd = i;
      while (partEnd < dosPath.size() && !IsSeparator(dosPath[partEnd])) ++partEnd;
      return BadNameReason(dosPath.substr(partStart, partEnd - partStart), c);
    }
  }
  return "";
}

// The drive clause is added only when the missing folder is the drive's mapped root, since only
// then is the variable at fault; a folder missing further down is just named. The root hint is for
// paths that have no drive but begin with a separator.
std::string DescribeMissingFolder(const std::string& dosPath, const ResolvedPath& resolved) {
  std::string folder = resolved.missingFolder.empty() ? resolved.hostPath : resolved.missingFolder;
  std::string words = "no folder " + AbsoluteHostPath(folder);
  if (!resolved.driveVariable.empty() && folder == resolved.driveRoot) {
    words += ", which " + resolved.driveVariable + " names as drive " + std::string(1, AsciiUpper(dosPath[0])) + ":";
  } else if (resolved.driveVariable.empty() && !dosPath.empty() && IsSeparator(dosPath[0])) {
    words += kRootWords;
  }
  return words;
}

std::string LastDosName(const std::string& dosPath) {
  std::vector<std::string> parts = SplitComponents(HasDriveLetter(dosPath) ? dosPath.substr(2) : dosPath);
  if (parts.empty() || parts.back() == "." || parts.back() == "..") {
    RaiseAt(kBadFileNameOrNumber, "the path names no file", dosPath, "");
  }
  const std::string& name = parts.back();
  for (char c : name) {
    if (IsBadNameByte(static_cast<unsigned char>(c))) RaiseAt(kBadFileName, BadNameReason(name, c), dosPath, "");
  }
  return name;
}

bool HasDriveLetter(std::string_view dosPath) {
  return dosPath.size() >= 2 && IsAsciiLetter(dosPath[0]) && dosPath[1] == ':';
}

namespace {

// As ResolveDosPath; with `folder`, a path naming no component is the
// drive's root, the host's root or the current folder.
ResolvedPath Resolve(const std::string& dosPath, const EnvLookup& env, bool folder) {
  if (dosPath.empty()) Raise(kBadFileNameOrNumber, "the file name is empty");

  std::string badName = BadNameIn(dosPath);
  if (!badName.empty()) RaiseAt(kBadFileName, badName, dosPath, "");
  bool hasDrive = HasDriveLetter(dosPath);
  std::vector<std::string> parts = SplitComponents(hasDrive ? dosPath.substr(2) : dosPath);
  if (hasDrive) parts = WithinDrive(parts);
  if (parts.empty() && !folder) RaiseAt(kBadFileNameOrNumber, "the path names no file", dosPath, "");

  ResolvedPath resolved;
  std::string& path = resolved.hostPath;
  if (hasDrive) {
    resolved.driveVariable = std::string("VEXLOR_DRIVE_") + AsciiUpper(dosPath[0]);
    path = env(resolved.driveVariable);
    resolved.driveRoot = path;
    if (path.empty()) path = UnmappedDriveRoot(AsciiUpper(dosPath[0]), resolved.driveVariable, dosPath);
  } else if (IsSeparator(dosPath[0])) {
    path.assign(1, '/');  // (assign: sidesteps a false -Wrestrict in g++ 12)
  }

  if (parts.empty()) {
    if (path.empty()) path = ".";
    return resolved;
  }
  LookUpComponents(resolved, parts);
  // A folder not there is the first folder missing.
  if (folder && resolved.parentExists && resolved.fileMissing) {
    resolved.parentExists = false;
    resolved.missingFolder = resolved.hostPath;
  }
  return resolved;
}

}  // namespace

ResolvedPath ResolveDosPath(const std::string& dosPath, const EnvLookup& env) { return Resolve(dosPath, env, false); }

ResolvedPath ResolveDosFolder(const std::string& dosPath, const EnvLookup& env) { return Resolve(dosPath, env, true); }

}  // namespace vexlor::dos
