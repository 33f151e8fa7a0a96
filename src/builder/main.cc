// vexlor: writes the conference and file-area menus for the caller on line.
#include <malloc.h>
#include <unistd.h>

#include <string_view>

#include "builder/run.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vexlor [WORD [WORD [WORD]]]\n"
    "Write the conference menu MSG<level>.BBS and the file-area menu\n"
    "DIRS<level>.BBS for the caller on line, into the host's display directory.\n"
    "Up to three words, in any case; a word is known by how it ends:\n"
    "\n"
    "  NAME.CFG   the configuration record to read (default vexlor.cfg here)\n"
    "  /C         a word ending in C: leave out the conference menu\n"
    "  /F         a word ending in F: leave out the file-area menu\n"
    "  DEBUG      print the directories, paths and totals (host paths on stderr)\n"
    "\n"
    "Drive X: is the folder in VEXLOR_DRIVE_X, for example\n"
    "  VEXLOR_DRIVE_C=/srv/bbs/c vexlor NODE1.CFG DEBUG\n"
    "\n"
    "Exit status: 0 menus written, 1 configuration refused, 2 a failure\n"
    "(standard error says which file and why).\n"
    "  --help, -h  show this help;  --version  show the version\n";

constexpr std::string_view kVersion = "vexlor 2.0f\n";

void WriteOut(std::string_view text) {
  vexlor::builder::StandardOutput out;
  out.Write(text);
}

}  // namespace

int main(int argc, char** argv) {
  // Asked alone, help and version touch no file.
  if (argc == 2) {
    std::string_view only = argv[1];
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
  int status = vexlor::builder::RunBuilder(std::vector<std::string>(argv + 1, argv + argc), env);
  return status;
}
