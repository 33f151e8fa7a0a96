// vexview: shows a display file as a caller would see it, on this terminal
// or as an HTML page.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "vexview/display_file.h"
#include "vexview/html_render.h"
#include "vexview/terminal_render.h"

using namespace vexlor::vexview;

namespace {

const char kUsage[] =
    "Usage: vexview [OPTION]... [FILE]\n"
    "Show a display file (\"@X\" colour codes, \"@CLS@\", code page 850 text) as\n"
    "a caller sees it. With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  --color[=WHEN], --colour[=WHEN]\n"
    "                  colours: auto (default, when output is a terminal),\n"
    "                  always (also when WHEN is left out) or never\n"
    "  --html          write an HTML page of the screen instead\n"
    "  --no-clear      do not clear the terminal at \"@CLS@\"\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Example: vexview --html DISPLAY/MSG20.BBS > msg20.html\n";

// Exit status 2 is for a wrong command line; main returns 1 when reading or writing fails.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "vexview: " << message << "\nTry 'vexview --help' for more information.\n";
  std::exit(2);
}

// Reads to the end; false with errno set on a read error (a folder, say).
bool ReadAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    // A signal came before any byte was read: nothing is lost, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A read may give less than the buffer holds, so only the n bytes received are added.
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// Bytes in and out as they are: Windows' text mode would turn CR LF into LF
// on the way in and LF into CR LF on the way out. A console is asked to take
// UTF-8 and the terminal's colour sequences.
void UseBinaryStreams() {
#ifdef _WIN32
  // Must come before the first read or write, as bytes passed earlier would have been translated.
  _setmode(STDIN_FILENO, _O_BINARY);
  _setmode(STDOUT_FILENO, _O_BINARY);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Fails when output goes to a file or pipe, which needs no console settings.
  if (GetConsoleMode(out, &mode)) {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
#endif
}

#ifndef O_BINARY
// Where the system has no such flag, 0 leaves the open mode as it is.
#define O_BINARY 0
#endif

}  // namespace

int main(int argc, char** argv) {
  // Starting at 256 keeps the long options apart from 'h', as no character has so high a value.
  enum { kColor = 256, kHtml, kNoClear, kHelp, kVersion };
  const option longOptions[] = {
      {"color", optional_argument, nullptr, kColor},
      {"colour", optional_argument, nullptr, kColor},
      {"html", no_argument, nullptr, kHtml},
      {"no-clear", no_argument, nullptr, kNoClear},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  UseBinaryStreams();
  std::string when = "auto";
  bool html = false;
  TerminalOptions terminal;
  // Silences getopt's own messages, so that UsageError words them.
  opterr = 0;
  int opt;
  while ((opt = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1) {
    switch (opt) {
      case kColor:
        // An optional value counts only when joined by an equals sign. In "--color never" optarg
        // is null, so colours are set to always and never is taken as the file name.
        when = optarg ? optarg : "always";
        if (when != "auto" && when != "always" && when != "never") {
          UsageError("--color wants auto, always or never, not '" + when + "'");
        }
        break;
      case kHtml: html = true; break;
      case kNoClear: terminal.clearScreen = false; break;
      case 'h':
      case kHelp: std::cout << kUsage; return 0;
      case kVersion: std::cout << "vexview " VEXLOR_VERSION "\nLicense: " VEXLOR_LICENSE "\n"; return 0;
      default: UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  // One FILE at most: optind points at the first operand, so a second one is refused.
  if (optind + 1 < argc) UsageError(std::string("unexpected argument '") + argv[optind + 1] + "'");
  std::string name = optind < argc ? argv[optind] : "-";

  std::string bytes;
  int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_BINARY);
  // A failed open skips the read, so errno still tells why it failed.
  if (fd < 0 || !ReadAll(fd, bytes)) {
    std::cerr << "vexview: cannot read " << name << ": " << std::strerror(errno) << "\n";
    return 1;
  }

  std::vector<Segment> segments = ParseDisplayFile(bytes);
  if (html) {
    std::cout << RenderHtml(segments, name == "-" ? "standard input" : name);
  } else {
    // Only terminal output looks at --color and --no-clear; with --html they have no effect. Under
    // auto, a pipe or file gets no colours.
    terminal.colour = when == "always" || (when == "auto" && isatty(STDOUT_FILENO));
    std::cout << RenderTerminal(segments, terminal);
  }
  // Output may still sit in the buffer; flushing first lets a full disk show in the stream's state
  // and so in the exit status.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vexview: cannot write the output\n";
    return 1;
  }
  return 0;
}
