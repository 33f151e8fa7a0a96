// DOS paths on Windows: the file system is case-blind itself, so a path is
// the components joined as written. Path bytes 0x80-0xFF are code page 850
// characters, which the wide file calls get as their Unicode characters.
#include <windows.h>

#include <cstdlib>

#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/path_lookup.h"
#include "dos/win32_text.h"

namespace vexlor::dos {
namespace {

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Environment values are read wide: a drive root may hold any character.
EnvLookup ProcessEnvironment() {
  return [](const std::string& name) {
    const wchar_t* value = _wgetenv(Widen(name).c_str());
    return value ? Narrow(value) : std::string();
  };
}

// A drive with no variable is the Windows drive of that letter, when there is one.
std::string UnmappedDriveRoot(char letter, const std::string& variable) {
  std::string root{letter, ':', '\\'};
  if (GetDriveTypeW(Widen(root).c_str()) == DRIVE_NO_ROOT_DIR) {
    Raise(kDeviceUnavailable, std::string("drive not mapped: no drive ") + letter + ": here; set " + variable);
  }
  return root;
}

ResolvedPath LookUpComponents(std::string root, const std::vector<std::string>& parts) {
  ResolvedPath resolved;
  std::string& path = resolved.hostPath;
  path = root == "/" ? "\\" : std::move(root);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!path.empty() && !EndsWithSeparator(path)) path += '\\';
    if (i + 1 == parts.size() && !path.empty()) resolved.parentExists = IsDirectory(path);
    path += Cp850ToUtf8(parts[i]);
  }
  return resolved;
}

}  // namespace vexlor::dos
