// vexlor: writes the conference and file-area menus for the caller on line.
#include <malloc.h>

#include "builder/run.h"

int main(int argc, char** argv) {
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
  vexlor::builder::BuilderEnvironment env{*fs, console, *random};
  int status = vexlor::builder::RunBuilder(std::vector<std::string>(argv + 1, argv + argc), env);
  return status;
}
