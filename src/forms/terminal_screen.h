// The real terminal: ncursesw on Linux, the Win32 console on Windows.
// Creating it takes over the terminal; destroying it restores the terminal,
// whichever way the program leaves.
#pragma once

#include <memory>

#include "forms/screen.h"

namespace vexlor::forms {

// Opens the terminal on stdin/stdout; throws std::runtime_error when there is
// none. Call setlocale(LC_ALL, "") first so UTF-8 terminals get the code
// page 850 characters. Ctrl-C (also as SIGINT, or the console's Ctrl-C and
// Ctrl-Break) arrives as kInterrupt; SIGTERM or SIGHUP (the console being
// closed, logoff or shutdown) as kTerminate.
std::unique_ptr<Screen> OpenTerminalScreen();

// The signal that ended the run with kTerminate, 0 if none. On Windows it is
// SIGTERM for a closed console, logoff or shutdown.
int TerminatingSignal();

}  // namespace vexlor::forms
