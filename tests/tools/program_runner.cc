#include "program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vexlor::testing {
namespace {

std::map<std::string, std::string>& Programs() {
  static std::map<std::string, std::string> programs;
  return programs;
}

std::string ReadWhole(FILE* file) {
  std::string bytes;
  std::rewind(file);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  return bytes;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& input) {
  // Unnamed temporary files: no pipes to drain, nothing left behind.
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (!in || !out || !err) throw std::runtime_error("tmpfile failed");
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fileno(in), 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ProgramResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = ReadWhole(out);
  result.err = ReadWhole(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return result;
}

const std::string& ProgramPath(const std::string& name) {
  auto it = Programs().find(name);
  if (it == Programs().end()) throw std::runtime_error("no path given for " + name);
  return it->second;
}

}  // namespace vexlor::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "expected NAME=PATH, got %s\n", argv[i]);
      return 2;
    }
    vexlor::testing::Programs()[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  return RUN_ALL_TESTS();
}
