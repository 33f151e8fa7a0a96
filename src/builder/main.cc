// vexlor: writes the conference and file-area menus for the caller on line.
#include <malloc.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>

#include "dos/arguments_win32.h"
#endif

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/run.h"
#include "builder/workers.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vexlor [WORD [WORD [WORD]]]\n"
    "       vexlor --explain [--user N] [--level TEXT] [--json] [WORD]...\n"
    "       vexlor --preview DIR [--preview-fd N] [--user N] [--level TEXT]\n"
    "              [WORD]...\n"
    "Write the conference menu MSG<level>.BBS and the file-area menu\n"
    "DIRS<level>.BBS for the caller on line, into the host's display directory.\n"
    "Up to three words, in any case; a word is known by how it ends:\n"
    "\n"
    "  NAME.CFG   the configuration record to read (default vexlor.cfg here)\n"
    "  /C         a word ending in C: leave out the conference menu\n"
    "  /F         a word ending in F: leave out the file-area menu\n"
    "  DEBUG      print the directories, paths and totals (host paths on stderr)\n"
    "\n"
    "What a caller would see, without touching the display directory:\n"
    "  --explain      list each menu's entries in the menu's order, then those\n"
    "                 left out, each with the rule that decided; writes nothing\n"
    "  --json         with --explain: the same as JSON, for scripts\n"
    "  --preview DIR  write the two menus into the folder DIR instead\n"
    "  --preview-fd N  with --preview: into the folder open as descriptor N,\n"
    "                 handed down by the caller (vexwatch); DIR names it\n"
    "  --user N       for user N of USERS.SUP, not line 1 of QUAREL.SYS\n"
    "  --level TEXT   at level TEXT (menu names too), not line 4 of QUAREL.SYS\n"
    "\n"
    "Drive X: of a DOS path is the folder in VEXLOR_DRIVE_X (on Windows NAME.CFG\n"
    "and DIR are Windows paths, as the shell gives them, and never mapped):\n"
    "  VEXLOR_DRIVE_C=/srv/bbs/c vexlor NODE1.CFG DEBUG\n"
    "  VEXLOR_DRIVE_C=/srv/bbs/c vexlor --explain --user 12 --level 20 NODE1.CFG\n"
    "\n"
    "Exit status: 0 menus written (or explained), 1 configuration refused,\n"
    "2 a failure or a bad option (standard error says which file and why).\n"
    "  --help, -h  show this help;  --version  show the version\n";

constexpr std::string_view kVersion = "vexlor " VEXLOR_VERSION "\nLicense: " VEXLOR_LICENSE "\n";

void WriteOut(std::string_view text) {
  vexlor::builder::StandardOutput out;
  out.Write(text);
}

int Main(const std::vector<std::string>& args) {
  // Asked alone, help and version touch no file.
  if (args.size() == 1) {
    std::string_view only = args[0];
    if (only == "--help" || only == "-h") {
      WriteOut(kUsage);
      return 0;
    }
    if (only == "--version") {
      WriteOut(kVersion);
      return 0;
    }
  }
  // Seed first: the time of day, before anything else happens.
  auto random = vexlor::builder::MakeClockSeededRandom();
  // A run allocates a few large tables and frees them again: taking them
  // from the heap, grown in large steps, lets later tables reuse the pages
  // of earlier ones instead of mapping and faulting in fresh ones.
#ifdef M_MMAP_THRESHOLD  // glibc's allocator
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TOP_PAD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
  auto fs = vexlor::dos::MakeHostFileSystem();
  vexlor::builder::StandardOutput console;
  vexlor::builder::StandardOutput errors(STDERR_FILENO);
  vexlor::builder::BuilderEnvironment env{*fs, console, *random, errors};
  env.processors = vexlor::builder::ProcessorsAvailable();
  // The configuration and the preview folder: on Windows Windows paths.
  auto commandLineFs = vexlor::dos::MakeCommandLineFileSystem();
  env.commandLineFs = commandLineFs.get();
  // An explanation on a terminal shows the host's texts as UTF-8.
  for (const std::string& arg : args) {
    if (arg == "--explain") env.terminal = isatty(STDOUT_FILENO);
  }
#ifdef _WIN32
  DWORD consoleMode = 0;
  if (env.terminal && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode)) SetConsoleOutputCP(CP_UTF8);
#endif
  return vexlor::builder::RunBuilder(args, env);
}

}  // namespace

#ifdef _WIN32
// The arguments as the shell gave them, read wide (see arguments_win32.h).
int wmain(int argc, wchar_t** argv) {
  return vexlor::dos::RunOnCp850Arguments(argc, argv, "vexlor", vexlor::builder::kExitTrapped, Main);
}
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
