// A stand-in for the builder, which the child runner's tests start as a
// build on every platform:
//   build_stand_in talk     "out" on standard output, its folder and a
//                           failure line on standard error, status 2
//   build_stand_in loud N   N bytes on standard error, status 0
//   build_stand_in hang     sleeps until it is stopped
//   build_stand_in handed N the path of the folder it was handed open as
//                           descriptor N (on Windows the handle of value N)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The bytes as written, no line ends made CR LF on the way.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "talk") {
    std::string folder = std::filesystem::current_path().string();
    std::fputs("out\n", stdout);
    std::fprintf(stderr, "%s\nvexlor: failed\n", folder.c_str());
    return 2;
  }
  if (mode == "loud" && argc > 2) {
    std::string bytes(std::strtoul(argv[2], nullptr, 10), 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    return 0;
  }
  if (mode == "hang") {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
  if (mode == "handed" && argc > 2) {
#ifdef _WIN32
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoll(argv[2], nullptr, 10)));
    wchar_t path[32768];
    DWORD n = GetFinalPathNameByHandleW(h, path, 32768, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 32768) return 3;
    std::fputs(std::filesystem::path(std::wstring(path, n)).string().c_str(), stdout);
#else
    char path[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::string(argv[2])).c_str(), path, sizeof path);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof path)) return 3;
    std::fwrite(path, 1, static_cast<size_t>(n), stdout);
#endif
    return 0;
  }
  std::fputs("usage: build_stand_in talk | loud N | hang | handed N\n", stderr);
  return 64;
}
