// Windows twin of the program runner: CreateProcessW with standard handles
// on temporary files, the environment block built from this one's.
#include <windows.h>
#include <psapi.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "dos/process_win32.h"
#include "dos/text_win32.h"
#include "program.h"

namespace vexlor::testing {
namespace {

using dos::Narrow;
using dos::Widen;

// This process's environment with `added` (NAME=VALUE) laid over it; names
// compare case-blind, as Windows does.
std::wstring EnvironmentBlock(const std::vector<std::string>& added) {
  // Strict "less than" without regard to case, so `Path` and `PATH` count as one key of the map.
  auto blind = [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; };
  std::map<std::wstring, std::wstring, decltype(blind)> vars(blind);
  // Splits at the first '=' after position 0: "=C:=C:\x" gives the name "=C:" and the value
  // "C:\x". An entry without such a '=' is dropped. For a name already present only the value
  // changes, so "PATH=b" after "Path=a" leaves "Path=b".
  auto put = [&vars](const std::wstring& entry) {
    size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  };
  wchar_t* current = GetEnvironmentStringsW();
  // The system's block is a run of NUL-ended strings closed by an empty one, hence the step of
  // length plus one and the stop at a NUL.
  for (const wchar_t* p = current; *p; p += wcslen(p) + 1) put(p);
  FreeEnvironmentStringsW(current);
  // Laid on last so that these win over inherited values; of two with the same name, the later
  // wins.
  for (const std::string& entry : added) put(Widen(entry));
  std::wstring block;
  for (const auto& [name, value] : vars) block += name + L"=" + value + L'\0';
  // The extra NUL closes the block: A=1 and B=2 become "A=1\0B=2\0\0".
  return block + L'\0';
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, const std::vector<std::string>& env,
                         const std::string& input, bool outputFails) {
  HANDLE in = dos::InheritableTemporaryFile();
  HANDLE out = dos::InheritableTemporaryFile(outputFails);
  HANDLE err = dos::InheritableTemporaryFile();
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create a temporary file");
  }
  DWORD written = 0;
  WriteFile(in, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  // The inherited handle shares this file position, so without the rewind the child would start
  // reading at the end of its input.
  SetFilePointer(in, 0, nullptr, FILE_BEGIN);

  // Made absolute against this process's current directory, so a relative program path doesn't
  // depend on `directory`.
  std::wstring application = std::filesystem::absolute(std::filesystem::path(Widen(program))).wstring();
  std::wstring commandLine = dos::QuotedArgument(application);
  for (const std::string& a : args) commandLine += L" " + dos::QuotedArgument(Widen(a));
  std::wstring block = EnvironmentBlock(env);
  std::wstring where = Widen(directory);

  // The child inherits its three standard handles and nothing else.
  PROCESS_INFORMATION process{};
  // The flag marks the block as wide characters; without it Windows would take it for ANSI text.
  DWORD startError = dos::StartWithStandardHandles(application, commandLine, CREATE_UNICODE_ENVIRONMENT, block.data(),
                                                   where, in, out, err, process);
  bool started = startError == ERROR_SUCCESS;
  ProgramResult result;
  if (started) {
    // Output goes to files, not pipes, so the child can't block on a full pipe while nobody reads
    // during this wait.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // An exception that ended the process leaves its NTSTATUS (0xC...) here.
    result.status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
      result.peakKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Read only after the wait, when the child has finished writing.
  result.output = dos::ReadWholeFile(out);
  result.errors = dos::ReadWholeFile(err);
  if (!started) {
    // 127 is what a shell reports for a command it can't find.
    result.status = 127;
    result.errors += "cannot start " + program + ": " + dos::SystemMessage(startError) + "\n";
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  return result;
}

}  // namespace vexlor::testing
