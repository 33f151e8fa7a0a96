// The real terminal, through ncursesw. Creating it takes over the terminal;
// destroying it restores the terminal, whichever way the program leaves.
#pragma once

#include <memory>

#include "forms/screen.h"

namespace vexlor::forms {

// Opens the terminal on stdin/stdout; throws std::runtime_error when there is
// none. Call setlocale(LC_ALL, "") first so UTF-8 terminals get the code
// page 850 characters. Installs handlers so Ctrl-C (also as SIGINT) arrives
// as kInterrupt and SIGTERM or SIGHUP as kTerminate.
std::unique_ptr<Screen> OpenTerminalScreen();

// The signal that ended the run with kTerminate, 0 if none.
int TerminatingSignal();

}  // namespace vexlor::forms
