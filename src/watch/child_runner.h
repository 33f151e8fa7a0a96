// Runs builds as child processes, so that a fault in a build never takes the
// service down. One implementation per platform; tests use a fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dos/host_folder.h"
#include "watch/handshake_files.h"

namespace vexlor::watch {

struct BuildCommand {
  std::string program;                 // host path of the builder
  std::vector<std::string> arguments;  // after the program name
  std::string directory;               // host directory to run it in
  // A folder handed to the build open, as descriptor kHandedDescriptor (on
  // Windows as the same handle, inherited); the arguments say so to the
  // builder (HandedArgument).
  std::shared_ptr<const dos::HostFolder> handed = nullptr;
};

inline constexpr int kHandedDescriptor = 3;

// How the build names the folder handed to it: descriptor kHandedDescriptor,
// or on Windows the value of the handle it inherits.
std::string HandedArgument(const dos::HostFolder& folder);

struct BuildOutcome {
  size_t node = 0;
  int status = -1;     // exit status; -1 when it did not end by exiting
  std::string errors;  // what it wrote to standard error
  std::string output;  // what it wrote to standard output
  std::string failure; // why it did not run or did not end, when it did not
  // How long it ran before the runner stopped it at its limit; zero when the
  // runner did not stop it.
  std::chrono::milliseconds stoppedAfter{0};
};

class ChildRunner {
 public:
  virtual ~ChildRunner() = default;
  // Starts the build of `node` and returns at once. A build that cannot be
  // started is reported by the next Reap.
  virtual void Start(size_t node, const BuildCommand& command) = 0;
  // The builds that ended since the last call; never waits.
  virtual std::vector<BuildOutcome> Reap() = 0;
  // How many builds are still running.
  virtual size_t Running() const = 0;
};

// This platform's child runner: fork and exec, the build's standard output
// and error in unnamed memory files, its end through SIGCHLD on Linux
// (child_runner_posix.cc); CreateProcessW, the output in temporary files,
// each end signalled to the event source on Windows (child_runner_win32.cc).
// No pipe to drain, so a talkative build never blocks. A build still
// running after `limit` is stopped and reported as failed.
std::unique_ptr<ChildRunner> MakeChildRunner(std::chrono::milliseconds limit = kBuildLimit);

// The builder to run: `vexlor` beside this program's own executable, else
// the one found on PATH; empty when there is none.
std::string FindBuilder();

}  // namespace vexlor::watch
