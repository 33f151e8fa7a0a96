// Windows only: what starting a child process takes, shared by vexwatch's
// child runner and the tests' program runner.
#pragma once

#include <windows.h>

#include <string>

namespace vexlor::dos {

// An inheritable temporary file that goes when its last handle closes; with
// `readOnly` every write through the handle fails.
inline HANDLE InheritableTemporaryFile(bool readOnly = false) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"vxp", 0, name)) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Everything in the file, from its start.
inline std::string ReadWholeFile(HANDLE h) {
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

// Starts `application` with `commandLine` and `in`, `out` and `err` as its
// standard handles, inheriting no other handle but `handed`, when given (an
// inheritable handle the child is told the value of): the C runtime opens
// files inheritable, and a child started while another thread holds a menu
// open would keep that menu open for its whole life. Where the system
// cannot limit them, every inheritable handle is inherited. `flags` are
// CreateProcessW's; `environment` is a block or null for this process's.
// Returns ERROR_SUCCESS with `process` filled in, or the Win32 error.
inline DWORD StartWithStandardHandles(const std::wstring& application, std::wstring commandLine, DWORD flags,
                                      void* environment, const std::wstring& directory, HANDLE in, HANDLE out,
                                      HANDLE err, PROCESS_INFORMATION& process, HANDLE handed = nullptr) {
  HANDLE inherited[] = {in, out, err, handed};
  SIZE_T listBytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
  std::string list(listBytes, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &listBytes) &&
                UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          (handed ? 4 : 3) * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  startup.lpAttributeList = listed ? attributes : nullptr;
  BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                flags | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), environment,
                                directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &process);
  DWORD error = started ? ERROR_SUCCESS : GetLastError();
  if (listed) DeleteProcThreadAttributeList(attributes);
  return error;
}

// One argument as the C runtime's command-line parser reads it back:
// backslashes before a quote are doubled, and the quote escaped.
inline std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace vexlor::dos
