// A stand-in for the builder, which the child runner's tests start as a
// build on every platform:
//   build_stand_in talk     "out" on standard output, its folder and a
//                           failure line on standard error, status 2
//   build_stand_in loud N   N bytes on standard error, status 0
//   build_stand_in hang     sleeps until it is stopped
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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
  std::fputs("usage: build_stand_in talk | loud N | hang\n", stderr);
  return 64;
}
