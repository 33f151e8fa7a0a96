// vexcfg: the configuration editor. Its one argument is the configuration
// file to edit; --help and --version alone are answered without a form.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "dos/file_system.h"
#include "editor/editor.h"
#include "forms/curses_screen.h"

namespace {

const char kUsage[] =
    "Usage: vexcfg [FILE]\n"
    "Edit the configuration record of the vexlor menu builder on a full-screen form.\n"
    "\n"
    "FILE is the configuration file, taken in capitals and found case-blind like\n"
    "every DOS path (a drive letter is mapped through VEXLOR_DRIVE_<letter>); the\n"
    "default is VEXLOR.CFG in the current folder. The form needs a terminal of at\n"
    "least 80 x 24.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Example:\n"
    "  vexcfg NODE1.CFG\n";

// The command tail as DOS would pass it: the arguments joined by blanks.
std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexlor;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("vexcfg (Vexlor) " VEXLOR_VERSION);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  auto fs = dos::MakeHostFileSystem();
  editor::Editor editor(*fs, CommandTail(argc, argv));
  forms::RunResult result;
  try {
    // The screen's destructor restores the terminal before anything is
    // printed or a signal ends the process.
    std::unique_ptr<forms::Screen> screen = forms::OpenTerminalScreen();
    result = forms::RunForm(editor.form, *screen);
  } catch (const forms::NoTerminal& e) {
    std::fprintf(stderr, "vexcfg: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexcfg: %s\n", e.what());
    return 1;
  }
  if (result == forms::RunResult::kTerminated) {
    int sig = forms::TerminatingSignal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return 0;
}
