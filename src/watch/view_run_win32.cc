// vexwatch --run on Windows: there are no views, so the command runs with
// the shared display directory after one line that says so.
#include <windows.h>

#include "dos/process_win32.h"
#include "dos/text_win32.h"
#include "watch/view_run.h"

namespace vexlor::watch {

int RunInView(const ServedNode& node, const std::vector<std::string>& command, std::ostream& log) {
  log << "vexwatch: " << node.label << ": no view of the display directory " << node.displayDirectory
      << " can be made on Windows; the emulator sees the shared folder, and its menus are built there"
      << std::endl;
  std::wstring commandLine;
  for (const std::string& a : command) {
    commandLine += (commandLine.empty() ? L"" : L" ") + dos::QuotedArgument(dos::Widen(a));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    DWORD err = GetLastError();
    log << "vexwatch: cannot run " << command[0] << ": " << dos::SystemMessage(err) << std::endl;
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? 127 : 126;
  }
  CloseHandle(process.hThread);
  // Ctrl-C belongs to the command while it runs.
  SetConsoleCtrlHandler(nullptr, TRUE);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace vexlor::watch
