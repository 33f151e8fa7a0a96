// The real terminal, through ncursesw. Creating it takes over the terminal;
// destroying it restores the terminal, whichever way the program leaves.
#pragma once

#include <memory>
#include <stdexcept>

#include "forms/screen.h"

namespace vexlor::forms {

// No terminal to show the form on: standard input or output is not one, or
// its type is unknown. Nothing has been written to it.
struct NoTerminal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens the terminal on stdin/stdout; throws NoTerminal when there is none.
// Call setlocale(LC_ALL, "") first so UTF-8 terminals get the code
// page 850 characters. Installs handlers so Ctrl-C (also as SIGINT) arrives
// as kInterrupt and SIGTERM or SIGHUP as kTerminate.
std::unique_ptr<Screen> OpenTerminalScreen();

// The signal that ended the run with kTerminate, 0 if none.
int TerminatingSignal();

}  // namespace vexlor::forms
