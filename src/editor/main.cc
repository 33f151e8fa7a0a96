// vexcfg: the configuration editor. Its one argument is the configuration
// file to edit; --help and --version alone are answered without a form, and
// --show and --set read and write records without one.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "dos/arguments_win32.h"
#endif

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dos/cp850.h"
#include "dos/file_system.h"
#include "editor/editor.h"
#include "editor/script_command.h"
#include "forms/terminal_screen.h"

namespace {

const char kUsage[] =
    "Usage: vexcfg [FILE]\n"
    "       vexcfg --show FILE\n"
    "       vexcfg --set KEY=VALUE [--set KEY=VALUE]... [--output OUT] FILE\n"
    "Edit the configuration record of the vexlor menu builder on a full-screen form,\n"
    "or show and set its fields without one.\n"
    "\n"
    "FILE is the configuration file, found case-blind like every DOS path (a drive\n"
    "letter is mapped through VEXLOR_DRIVE_<letter>; on Windows, FILE and OUT are\n"
    "Windows paths); the form takes it in capitals and its default is VEXLOR.CFG\n"
    "in the current folder. Save and --set change it under a lock file beside it,\n"
    "so two changes at once both land. The form needs a terminal of at least\n"
    "80 x 24. Tab and Shift-Tab go through the fields in the form's order,\n"
    "Clear Screen last; F4 opens a list; Ctrl-L draws the form again; Ctrl-C is\n"
    "Quit.\n"
    "\n"
    "  --show         print the record's fields, one 'key = value' line each\n"
    "  --set KEY=VALUE\n"
    "                 give a field a value, as the form would; a record with\n"
    "                 every field is written to OUT, or to FILE, replaced whole\n"
    "  --output OUT   where --set writes the record\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "FILE is read as Open reads it, a record or a seven-line text configuration;\n"
    "a FILE that does not exist starts from the form's defaults (with --output, it\n"
    "is refused as a mistyped name). Keys and values:\n"
    "  main, node, display   a directory: capitals, no blanks, at most 80 characters\n"
    "  conf-number, conf-text, file-number, file-text\n"
    "                        a colour by name (\"Light Cyan\") or number 1 to 17,\n"
    "                        \"Default\" or \"Random\"\n"
    "  clear-screen, sort-file-areas   \"No\" or \"Yes\"\n"
    "  sort-conferences      \"No\", \"By Conf\" or \"By Network\"\n"
    "Names are taken in any case. On any error nothing is written, one line on\n"
    "standard error says why, and the status is 2.\n"
    "\n"
    "Examples:\n"
    "  vexcfg NODE1.CFG\n"
    "  vexcfg --set 'node=C:\\QUAREL\\NODE2' --output NODE2.CFG NODE1.CFG\n"
    "  vexcfg --show NODE2.CFG\n";

void Usage(const std::string& message) {
  std::fprintf(stderr, "vexcfg: %s\nTry 'vexcfg --help' for more information.\n", message.c_str());
}

// --show and --set: no form, no terminal.
int RunScript(const std::vector<std::string>& args) {
  using namespace vexlor;
#ifdef _WIN32
  // The lines end in LF as on Linux; the values are shown in UTF-8.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The console's code page is the console's own: put back when done.
  struct Utf8Console {
    UINT previous = GetConsoleOutputCP();
    bool changed = _isatty(_fileno(stdout)) && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8);
    ~Utf8Console() {
      std::fflush(stdout);
      if (changed) SetConsoleOutputCP(previous);
    }
  } console;
#endif
  editor::ScriptCommand command;
  std::string wrong = editor::ParseScriptCommand(args, command);
  if (!wrong.empty()) {
    Usage(wrong);
    return 2;
  }
  auto fs = dos::MakeCommandLineFileSystem();
  editor::ScriptResult result =
      command.show ? editor::ShowConfigFile(*fs, command.file)
                   : editor::SetConfigFile(*fs, command.file, command.settings, command.output);
  std::fputs(result.output.c_str(), stdout);
  std::fputs(result.error.c_str(), stderr);
  if (std::fflush(stdout) != 0 && result.status == 0) {
    std::fprintf(stderr, "vexcfg: cannot write to standard output\n");
    return 2;
  }
  return result.status;
}

// The command tail as DOS would pass it: the arguments joined by blanks.
std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}

int Main(const std::vector<std::string>& args) {
  using namespace vexlor;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("vexcfg (Vexlor) " VEXLOR_VERSION "\nLicense: " VEXLOR_LICENSE);
    return 0;
  }
  if (editor::IsScriptCommand(args)) return RunScript(args);
  std::setlocale(LC_ALL, "");
  auto fs = dos::MakeCommandLineFileSystem();
  editor::Editor editor(*fs, CommandTail(args));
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


}  // namespace

#ifdef _WIN32
// The arguments as the shell gave them, read wide: a file named in any
// character of code page 850 is found, whatever the system's ANSI code page.
int wmain(int argc, wchar_t** argv) { return vexlor::dos::RunOnCp850Arguments(argc, argv, "vexcfg", 2, Main); }
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
