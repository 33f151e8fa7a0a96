// vexcfg: the configuration editor. Its one argument is the configuration
// file to edit.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "dos/file_system.h"
#include "editor/editor.h"
#include "forms/terminal_screen.h"

namespace {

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
  std::setlocale(LC_ALL, "");
  auto fs = dos::MakeHostFileSystem();
  editor::Editor editor(*fs, CommandTail(argc, argv));
  forms::RunResult result;
  try {
    // The screen's destructor restores the terminal before anything is
    // printed or a signal ends the process.
    std::unique_ptr<forms::Screen> screen = forms::OpenTerminalScreen();
    result = forms::RunForm(editor.form, *screen);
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
