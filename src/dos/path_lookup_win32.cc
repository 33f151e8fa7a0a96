// DOS paths on Windows: the file system is case-blind itself, so a path is
// the components joined as written. Path bytes 0x80-0xFF are code page 850
// characters, which the wide file calls get as their Unicode characters.
#include <windows.h>

#include <cstdlib>

#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/path_lookup.h"
#include "dos/text_win32.h"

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

const char kRootWords[] = "; a path without a drive letter starts at the root of the current drive";

std::string AbsoluteHostPath(const std::string& hostPath) {
  std::wstring wide = Widen(hostPath.empty() ? "." : hostPath);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return hostPath;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return Narrow(full);
}

// A drive with no variable is the Windows drive of that letter, when there is one.
std::string UnmappedDriveRoot(char letter, const std::string& variable, const std::string& dosPath) {
  std::string root{letter, ':', '\\'};
  if (GetDriveTypeW(Widen(root).c_str()) == DRIVE_NO_ROOT_DIR) {
    RaiseAt(kDeviceUnavailable, std::string("there is no drive ") + letter + ": and " + variable + " is not set",
            dosPath, "");
  }
  return root;
}

// Names are joined as written. Whether the folder of the last one exists
// is asked once; only when it does not are the folders on the way walked,
// to name the first one missing.
void LookUpComponents(ResolvedPath& resolved, const std::vector<std::string>& parts) {
  std::string& path = resolved.hostPath;
  if (path == "/") path = "\\";
  std::vector<std::string> folders;  // the host path of each folder on the way
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!path.empty() && !EndsWithSeparator(path)) path += '\\';
    if (i > 0 || !path.empty()) folders.push_back(path);
    path += Cp850ToUtf8(parts[i]);
  }
  if (folders.empty() || IsDirectory(folders.back())) return;
  resolved.parentExists = false;
  for (const std::string& folder : folders) {
    std::string name = folder.size() > 1 && EndsWithSeparator(folder) && folder[folder.size() - 2] != ':'
                           ? folder.substr(0, folder.size() - 1)
                           : folder;
    if (!IsDirectory(name)) {
      resolved.missingFolder = name;
      return;
    }
  }
}

}  // namespace vexlor::dos
