// vexwatch --run on Windows: no namespace makes a view, so the command runs
// with the shared display directory after one line that says so, or, for a
// drive view, with the view folder that its emulator mounts made. It runs in a
// job that ends with --run: when --run ends, however it ends, the command
// and every process it started are ended too.
#include <windows.h>

#include "dos/process_win32.h"
#include "dos/text_win32.h"
#include "watch/view_run.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {

int RunInView(const ServedNode& node, const std::vector<std::string>& command, std::ostream& log) {
  if (node.driveView) {
    // The emulator mounts the view folder itself: made here where missing,
    // for its mount, and kept by the service.
    std::string problem = MakeViewFolders(ViewPathsFor(node.configHostPath));
    if (!problem.empty()) {
      log << "vexwatch: " << node.label << ": " << problem << std::endl;
      return kRunRefused;
    }
  } else {
    log << "vexwatch: " << node.label << ": no view of the display directory " << node.displayDirectory
        << " can be made on Windows; the emulator sees the shared folder, and its menus are built there (for "
           "a view of its own, see --drive-views)"
        << std::endl;
  }
  std::wstring commandLine;
  for (const std::string& a : command) {
    commandLine += (commandLine.empty() ? L"" : L" ") + dos::QuotedArgument(dos::Widen(a));
  }
  // Held by this process alone: the system closes it when --run ends, and
  // the job's processes end with it.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job && !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    job = nullptr;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &process)) {
    DWORD err = GetLastError();
    if (job) CloseHandle(job);
    bool notFound = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    // A bare name is looked for as the command prompt looks: beside it,
    // here, the system's folders and PATH; a path is taken as it stands.
    bool named = command[0].find_first_of("\\/:") != std::string::npos;
    const char* missing =
        named ? "not found; check the path" : "not found in PATH; check the name, or give the emulator's path";
    log << "vexwatch: cannot run " << command[0] << ": " << (notFound ? missing : dos::SystemMessage(err)) << std::endl;
    return notFound ? 127 : 126;
  }
  // Where the system puts no process in a second job, it runs as before.
  if (job && !AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  // Ctrl-C belongs to the command while it runs.
  SetConsoleCtrlHandler(nullptr, TRUE);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  // What the command left running ends with it, as on Linux.
  if (job) CloseHandle(job);
  return static_cast<int>(status);
}

}  // namespace vexlor::watch
