// DOS path text to host path: drives, separators and bad names here; the
// lookup on the host's file system in the platform's own file.
#include <string>
#include <vector>

#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/path_lookup.h"

namespace vexlor::dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

}  // namespace

ResolvedPath ResolveDosPath(const std::string& dosPath, const EnvLookup& env) {
  if (dosPath.empty()) Raise(kBadFileNameOrNumber, "empty file name");

  bool hasDrive = dosPath.size() >= 2 && IsAsciiLetter(dosPath[0]) && dosPath[1] == ':';
  std::string rest = hasDrive ? dosPath.substr(2) : dosPath;
  std::vector<std::string> parts = SplitComponents(rest);
  if (parts.empty()) Raise(kBadFileNameOrNumber, "empty file name: " + dosPath);
  for (const std::string& part : parts) {
    for (char c : part) {
      if (IsBadNameByte(static_cast<unsigned char>(c))) Raise(kBadFileName, "bad file name: " + dosPath);
    }
  }

  std::string path;
  if (hasDrive) {
    std::string variable = std::string("VEXLOR_DRIVE_") + AsciiUpper(dosPath[0]);
    path = env(variable);
    if (path.empty()) path = UnmappedDriveRoot(AsciiUpper(dosPath[0]), variable);
  } else if (IsSeparator(dosPath[0])) {
    path.assign(1, '/');  // (assign: sidesteps a false -Wrestrict in g++ 12)
  }
  return LookUpComponents(std::move(path), parts);
}

}  // namespace vexlor::dos
