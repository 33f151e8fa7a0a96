// Test helper for the Windows build under wine: puts input records into the
// console of a running vexcfg.exe, for what wine's console in a terminal
// does not report itself (clicks, a change of size).
//
//   console_input PROGRAM click COLUMN ROW   a left press and release
//   console_input PROGRAM resize COLUMNS ROWS the window and buffer resized
//
// PROGRAM is the path of the running program's .exe: its process is found by
// that path, so parallel tests each reach their own.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

// A path as both sides can compare it: lower case, backslashes, no drive.
std::wstring Comparable(std::wstring path) {
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  if (path.size() >= 2 && path[1] == L':') path.erase(0, 2);
  return path;
}

DWORD FindProcess(const std::wstring& program) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t image[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, image, &size) &&
        Comparable(image) == Comparable(program)) {
      found = entry.th32ProcessID;
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

int Fail(const char* what) {
  std::fprintf(stderr, "console_input: %s (Windows error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fputs("usage: console_input PROGRAM click|resize X Y\n", stderr);
    return 2;
  }
  std::wstring command = argv[2];
  SHORT x = static_cast<SHORT>(std::wcstol(argv[3], nullptr, 10));
  SHORT y = static_cast<SHORT>(std::wcstol(argv[4], nullptr, 10));
  DWORD pid = FindProcess(argv[1]);
  if (pid == 0) return Fail("the program is not running");
  FreeConsole();
  if (!AttachConsole(pid)) return Fail("cannot attach to its console");
  if (command == L"click") {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    INPUT_RECORD records[2] = {};
    for (INPUT_RECORD& record : records) {
      record.EventType = MOUSE_EVENT;
      record.Event.MouseEvent.dwMousePosition = COORD{x, y};
    }
    records[0].Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    DWORD written = 0;
    if (!WriteConsoleInputW(input, records, 2, &written) || written != 2) {
      return Fail("cannot write the click");
    }
    return 0;
  }
  if (command == L"resize") {
    // The active buffer, grown first so the window fits, then the window.
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    // The program fits its buffer to the window when told of a new buffer
    // size, which may come between the two calls: then again.
    for (int attempt = 0; attempt < 20; ++attempt) {
      SMALL_RECT window{0, 0, static_cast<SHORT>(x - 1), static_cast<SHORT>(y - 1)};
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (SetConsoleScreenBufferSize(output, COORD{x, y}) &&
          SetConsoleWindowInfo(output, TRUE, &window) &&
          GetConsoleScreenBufferInfo(output, &info) && info.srWindow.Right == x - 1 &&
          info.srWindow.Bottom == y - 1) {
        return 0;
      }
      Sleep(50);
    }
    return Fail("cannot resize the console");
  }
  return Fail("unknown command");
}
