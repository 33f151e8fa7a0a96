#include <windows.h>

#include "dos/text_win32.h"
#include "watch/log_file.h"

namespace vexlor::watch {

std::string AppendToLogFile(const std::string& hostPath, const std::string& bytes) {
  // Appending only, shared with readers and with whoever moves the file
  // away; a link at the name is opened as itself, and refused.
  HANDLE h = CreateFileW(dos::Widen(hostPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return dos::SystemMessage(GetLastError());
  std::string why;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    why = "not a file on a disk";
  } else if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    why = "a link, not a file";
  } else {
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      why = dos::SystemMessage(GetLastError());
    } else if (written != bytes.size()) {
      why = "the disk took only part of the line";
    }
  }
  CloseHandle(h);
  return why;
}

}  // namespace vexlor::watch
