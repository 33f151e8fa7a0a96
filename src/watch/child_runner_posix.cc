#include "watch/child_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace vexlor::watch {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Builds run in their configuration's folder: a relative name would be
// looked up from there.
std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

class PosixChildRunner : public ChildRunner {
 public:
  explicit PosixChildRunner(std::chrono::milliseconds limit) : limit_(limit) {}
  ~PosixChildRunner() override {
    for (auto& [pid, child] : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      Release(child);
    }
  }

  void Start(size_t node, const BuildCommand& command) override {
    BuildOutcome failed;
    failed.node = node;
    int errors = memfd_create("vexwatch-build-errors", MFD_CLOEXEC);
    int output = errors < 0 ? -1 : memfd_create("vexwatch-build-output", MFD_CLOEXEC);
    if (output < 0) {
      failed.failure = std::string("cannot start the build: memfd_create: ") + std::strerror(errno);
      if (errors >= 0) close(errors);
      unstarted_.push_back(failed);
      return;
    }
    // The child reports a failed exec through this pipe, closed by the exec
    // when it works. It is read once the child has ended, when its write end
    // is closed in any case: the service never waits for an exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
      failed.failure = std::string("cannot start the build: pipe: ") + std::strerror(errno);
      close(errors);
      close(output);
      unstarted_.push_back(failed);
      return;
    }
    std::vector<char*> argv{const_cast<char*>(command.program.c_str())};
    for (const std::string& a : command.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int handed = command.handed ? command.handed->descriptor() : -1;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls from here to the exec. A build never
      // outlives the service, however the service ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (null >= 0) dup2(null, STDIN_FILENO);
      dup2(output, STDOUT_FILENO);
      dup2(errors, STDERR_FILENO);
      // The build gets its three standard descriptors and nothing else,
      // whatever this process was given (but the folder handed to it); the
      // report pipe closes at the exec.
      close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
      int reportFd = report[1];
      if (handed >= 0) {
        if (reportFd == kHandedDescriptor) reportFd = fcntl(reportFd, F_DUPFD_CLOEXEC, kHandedDescriptor + 1);
        if ((handed == kHandedDescriptor ? fcntl(handed, F_SETFD, 0) : dup2(handed, kHandedDescriptor)) < 0) {
          _exit(127);
        }
      }
      int step = 0;
      if (command.directory.empty() || chdir(command.directory.c_str()) == 0) {
        step = 1;
        execv(command.program.c_str(), argv.data());
      }
      int said[2] = {step, errno};
      (void)!write(reportFd, said, sizeof said);
      _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
      failed.failure = std::string("cannot start the build: fork: ") + std::strerror(errno);
      close(report[0]);
      close(errors);
      close(output);
      unstarted_.push_back(failed);
      return;
    }
    children_.emplace(pid, Child{node, errors, output, report[0], Clock::now(), command.program, command.directory});
  }

  std::vector<BuildOutcome> Reap() override {
    std::vector<BuildOutcome> ended = std::exchange(unstarted_, {});
    Clock::time_point now = Clock::now();
    for (auto& [pid, child] : children_) {
      if (!child.killed && now - child.started > limit_) {
        kill(pid, SIGKILL);
        child.killed = true;
      }
    }
    // Only the children that ended are waited for: while none has, this
    // is one call however many builds run.
    for (;;) {
      siginfo_t info{};
      if (children_.empty() || waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) break;
      auto it = children_.find(info.si_pid);
      if (it == children_.end()) {
        // Not a build: each build is looked at on its own.
        for (it = children_.begin(); it != children_.end();) it = Collect(it, WNOHANG, ended);
        break;
      }
      Collect(it, 0, ended);
    }
    return ended;
  }

  size_t Running() const override { return children_.size(); }

 private:
  struct Child {
    size_t node;
    int errors;
    int output;
    int report;  // read end of the exec report's pipe
    Clock::time_point started;
    std::string program;
    std::string directory;
    bool killed = false;
  };
  using Children = std::map<pid_t, Child>;

  static void Release(const Child& child) {
    close(child.errors);
    close(child.output);
    close(child.report);
  }

  // Waits for the child at `it` (with WNOHANG, only if it has ended) and
  // adds its outcome; returns the next child.
  Children::iterator Collect(Children::iterator it, int options, std::vector<BuildOutcome>& ended) {
    int status = 0;
    pid_t done;
    do done = waitpid(it->first, &status, options);
    while (done < 0 && errno == EINTR);
    if (done == 0) return std::next(it);
    Child& child = it->second;
    BuildOutcome outcome;
    outcome.node = child.node;
    outcome.errors = ReadAll(child.errors);
    outcome.output = ReadAll(child.output);
    if (done > 0 && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    // The child has ended, so the pipe holds its whole report or nothing.
    int reported[2];
    if (read(child.report, reported, sizeof reported) == static_cast<ssize_t>(sizeof reported)) {
      outcome.failure = reported[0] == 0 ? "cannot enter " + child.directory + ": " + std::strerror(reported[1])
                                         : "cannot run " + child.program + ": " + std::strerror(reported[1]);
    }
    if (child.killed) {
      outcome.stoppedAfter = limit_;
    } else if (done > 0 && WIFSIGNALED(status)) {
      outcome.failure = std::string("the build ended by signal ") + strsignal(WTERMSIG(status));
    }
    Release(child);
    ended.push_back(std::move(outcome));
    return children_.erase(it);
  }

  std::chrono::milliseconds limit_;
  Children children_;
  std::vector<BuildOutcome> unstarted_;
};

}  // namespace

std::unique_ptr<ChildRunner> MakeChildRunner(std::chrono::milliseconds limit) {
  return std::make_unique<PosixChildRunner>(limit);
}

std::string FindBuilder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    std::string beside = path.substr(0, path.rfind('/') + 1) + "vexlor";
    if (IsExecutableFile(beside)) return Absolute(beside);
  }
  const char* pathVariable = std::getenv("PATH");
  std::string dirs = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/vexlor";
    if (IsExecutableFile(candidate)) return Absolute(candidate);
    start = end + 1;
  }
  return "";
}

}  // namespace vexlor::watch
