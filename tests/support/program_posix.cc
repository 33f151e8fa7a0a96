/*
 * Runs a program with its three standard streams on temporary files, waits for it to end, then
 * reads the files back. Since the files hold all the output, a child that prints a lot cannot
 * block on a full pipe.
 */
#include "program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vexlor::testing {
namespace {

std::string ReadWhole(FILE* file) {
  std::string bytes;
  // The child shares this file's offset and leaves it after its last write, so reading must start
  // over.
  std::rewind(file);
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  return bytes;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, const std::vector<std::string>& env,
                         const std::string& input, bool outputFails) {
  // Unnamed temporary files: no pipes to drain, nothing left behind.
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (!in || !out || !err) throw std::runtime_error("tmpfile failed");
  std::fwrite(input.data(), 1, input.size(), in);
  // The child reads the descriptor, not this buffer, so the bytes must reach the file before the
  // fork.
  std::fflush(in);
  std::rewind(in);

  // A cross-build's own programs start under its emulator; the system's
  // (a shell) start as they are.
  std::vector<std::string> words;
#ifdef VEXLOR_TEST_LAUNCHER
  if (program.rfind("/bin/", 0) != 0 && program.rfind("/usr/bin/", 0) != 0) {
    std::istringstream launcher(VEXLOR_TEST_LAUNCHER);
    for (std::string word; launcher >> word;) words.push_back(word);
  }
#endif
  words.push_back(program);
  // These pointers lead into words and args, so neither may change before execv.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fileno(in), STDIN_FILENO);
    // Writes to /dev/full fail with "no space left"; if it cannot be opened, output goes to the
    // file as usual.
    int full = outputFails ? open("/dev/full", O_WRONLY) : -1;
    dup2(full >= 0 ? full : fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    // No PATH search is made, and a relative program path is resolved in the new directory.
    execv(argv[0], argv.data());
    // _exit leaves the stdio buffers copied from the parent unflushed.
    _exit(127);
  }
  ProgramResult result;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakKiB = usage.ru_maxrss;
  result.output = ReadWhole(out);
  result.errors = ReadWhole(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace vexlor::testing
