#include "watch/child_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vexlor::watch {
namespace {

using Clock = std::chrono::steady_clock;

// What a memory file holds, read from its start.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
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

// A build to start: its command, kept whole (and the folder handed to it
// open) until its child has called exec.
struct Job {
  size_t node;
  BuildCommand command;
  std::vector<char*> argv;
};

// What a build's child needs until its exec, and what it says when the exec
// or its folder fails.
struct Spawn {
  const char* program;
  char* const* argv;
  const char* directory;  // none: the service's own
  int input;
  int output;
  int errors;
  int handed;
  pid_t parent;
  int report;     // where memory is not shared: a pipe's end that the exec closes
  int step = -1;  // 0: entering the folder failed, 1: the exec failed
  int error = 0;
};

// What a child tells of a failed start through `Spawn::report`.
struct SpawnReport {
  int step;
  int error;
};

// The build's child, on a stack of its own in the service's memory, while
// the thread that made it waits: only system calls from here to the exec,
// and nothing of the service's memory changed but `spawn`'s report (errno
// is the waiting thread's). Its return ends it as _exit would (clone's
// wrapper makes the exit call), with no call the sanitizers take for a
// jump off the stack. A build never outlives the service, however the
// service ends.
int SpawnChild(void* argument) {
  Spawn& spawn = *static_cast<Spawn*>(argument);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != spawn.parent) return 127;
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The report's pipe, out of the way of the descriptors set below.
  if (spawn.report >= 0 && (spawn.report = fcntl(spawn.report, F_DUPFD_CLOEXEC, 10)) < 0) return 127;
  if (spawn.input >= 0) dup2(spawn.input, STDIN_FILENO);
  dup2(spawn.output, STDOUT_FILENO);
  dup2(spawn.errors, STDERR_FILENO);
  if (spawn.handed >= 0 &&
      (spawn.handed == kHandedDescriptor ? fcntl(spawn.handed, F_SETFD, 0) : dup2(spawn.handed, kHandedDescriptor)) < 0) {
    return 127;
  }
  // The build gets its three standard descriptors and nothing else, whatever
  // this process was given (but the folder handed to it, and the report's
  // pipe, which closes at the exec). The others are closed
  // at once, not at the exec: the service's other thread goes on opening
  // and closing files, and a copy held here would keep one open after the
  // service has closed it.
  int kept = spawn.handed >= 0 ? kHandedDescriptor + 1 : 3;
  if (spawn.report >= 0) {
    if (dup3(spawn.report, kept, O_CLOEXEC) < 0) return 127;
    spawn.report = kept++;
  }
  close_range(static_cast<unsigned>(kept), ~0u, 0);
  if (spawn.directory && chdir(spawn.directory) != 0) {
    spawn.step = 0;
  } else {
    execv(spawn.program, spawn.argv);
    spawn.step = 1;
  }
  spawn.error = errno;
  if (spawn.report >= 0) {
    SpawnReport report{spawn.step, spawn.error};
    ssize_t written = write(spawn.report, &report, sizeof report);
    (void)written;  // nothing more to tell it by
  }
  return 127;
}

int MarkShared(void* flag) {
  *static_cast<volatile int*>(flag) = 1;
  return 0;
}

// Whether a child made with CLONE_VM shares the service's memory, as the
// kernel's does. An emulator of another processor's programs (qemu-user)
// makes such a child with a copy of it, as a fork: a failed start is then
// told through a pipe.
bool ChildrenShareMemory(char* stackTop) {
  volatile int flag = 0;
  pid_t pid = clone(MarkShared, stackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<int*>(&flag));
  if (pid < 0) return false;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return flag == 1;
}

// Builds are started by a thread of the runner's own, so that the service's
// loop never waits for one: Start queues the build and returns. The thread
// makes each child with clone(CLONE_VM | CLONE_VFORK), which copies none of
// the service's memory and holds only that thread until the child's exec
// (or its failure, which the child leaves in memory, or where it got a copy
// of the memory writes to a pipe: see ChildrenShareMemory). Its
// end is reaped by the loop; a child that ended before the thread had noted
// it, or a build that could not be started, is told by a SIGCHLD of our own,
// so that the loop looks again.
class PosixChildRunner : public ChildRunner {
 public:
  explicit PosixChildRunner(std::chrono::milliseconds limit)
      : limit_(limit),
        parent_(getpid()),
        null_(open("/dev/null", O_RDONLY | O_CLOEXEC)),
        stack_(new char[kStackSize]),
        sharesMemory_(ChildrenShareMemory(stack_.get() + kStackSize)),
        starter_([this] { StartEach(); }) {}

  ~PosixChildRunner() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_one();
    starter_.join();
    for (auto& [pid, child] : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      Release(child);
    }
    if (null_ >= 0) close(null_);
  }

  void Start(size_t node, const BuildCommand& command) override {
    auto job = std::make_unique<Job>(Job{node, command, {}});
    job->argv.push_back(const_cast<char*>(job->command.program.c_str()));
    for (const std::string& a : job->command.arguments) job->argv.push_back(const_cast<char*>(a.c_str()));
    job->argv.push_back(nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  std::vector<BuildOutcome> Reap() override {
    std::lock_guard<std::mutex> lock(mutex_);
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
      if (it != children_.end()) {
        Collect(it, 0, ended);
        continue;
      }
      // A build being started: the thread that starts it tells when it
      // has noted it. Anything else is no build: each is looked at alone.
      if (starting_) break;
      for (it = children_.begin(); it != children_.end();) it = Collect(it, WNOHANG, ended);
      break;
    }
    return ended;
  }

  size_t Running() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return children_.size() + jobs_.size() + (starting_ ? 1 : 0);
  }

 private:
  struct Child {
    size_t node;
    int errors;
    int output;
    Clock::time_point started;
    std::string failure;  // why it did not run
    bool killed = false;
  };
  using Children = std::map<pid_t, Child>;

  static constexpr size_t kStackSize = 64 * 1024;

  static void Release(const Child& child) {
    close(child.errors);
    close(child.output);
  }

  // The starting thread: takes the signals of no one (they are the event
  // source's), and starts each build queued, in order.
  void StartEach() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      std::unique_ptr<Job> job = std::move(jobs_.front());
      jobs_.pop_front();
      starting_ = true;
      lock.unlock();
      std::optional<std::pair<pid_t, Child>> started;
      BuildOutcome failed = StartChild(*job, started);
      job.reset();  // the handed folder closes here, not in the loop
      lock.lock();
      starting_ = false;
      bool tell = false;
      if (started) {
        pid_t pid = started->first;
        children_.emplace(pid, std::move(started->second));
        siginfo_t info{};
        tell = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      } else {
        unstarted_.push_back(std::move(failed));
        tell = true;
      }
      // The loop learns of ends by SIGCHLD: one that came before the child
      // was noted here, or a build that never started, sends its own.
      if (tell) kill(parent_, SIGCHLD);
    }
  }

  // Starts the child of `job`; sets `started`, or returns why not.
  BuildOutcome StartChild(const Job& job, std::optional<std::pair<pid_t, Child>>& started) {
    BuildOutcome failed;
    failed.node = job.node;
    const BuildCommand& command = job.command;
    int errors = memfd_create("vexwatch-build-errors", MFD_CLOEXEC);
    int output = errors < 0 ? -1 : memfd_create("vexwatch-build-output", MFD_CLOEXEC);
    if (output < 0) {
      failed.failure = std::string("cannot start the build: memfd_create: ") + std::strerror(errno);
      if (errors >= 0) close(errors);
      return failed;
    }
    int report[2] = {-1, -1};
    if (!sharesMemory_ && pipe2(report, O_CLOEXEC) != 0) {
      failed.failure = std::string("cannot start the build: pipe: ") + std::strerror(errno);
      close(errors);
      close(output);
      return failed;
    }
    Spawn spawn{command.program.c_str(),
                job.argv.data(),
                command.directory.empty() ? nullptr : command.directory.c_str(),
                null_,
                output,
                errors,
                command.handed ? command.handed->descriptor() : -1,
                parent_,
                report[1]};
    pid_t pid = clone(SpawnChild, stack_.get() + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &spawn);
    int cloneError = errno;
    if (report[1] >= 0) close(report[1]);
    if (report[0] >= 0) {
      // Empty at the exec, which closes the child's end.
      SpawnReport told{};
      ssize_t n;
      do n = pid < 0 ? 0 : read(report[0], &told, sizeof told);
      while (n < 0 && errno == EINTR);
      if (n == static_cast<ssize_t>(sizeof told)) {
        spawn.step = told.step;
        spawn.error = told.error;
      }
      close(report[0]);
    }
    if (pid < 0) {
      failed.failure = std::string("cannot start the build: clone: ") + std::strerror(cloneError);
      close(errors);
      close(output);
      return failed;
    }
    Child child{job.node, errors, output, Clock::now(), ""};
    if (spawn.step >= 0) {
      child.failure = spawn.step == 0 ? "cannot enter " + command.directory + ": " + std::strerror(spawn.error)
                                      : "cannot run " + command.program + ": " + std::strerror(spawn.error);
    }
    started.emplace(pid, std::move(child));
    return failed;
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
    outcome.failure = child.failure;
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
  pid_t parent_;
  int null_;                       // /dev/null, each build's standard input
  std::unique_ptr<char[]> stack_;  // the stack a child runs on until its exec
  bool sharesMemory_;              // a child leaves its report in memory, else in a pipe
  mutable std::mutex mutex_;       // over all below
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Job>> jobs_;  // queued by Start
  bool starting_ = false;                  // the thread starts a job now
  bool ending_ = false;
  Children children_;
  std::vector<BuildOutcome> unstarted_;
  std::thread starter_;  // last: it uses all of the above
};

}  // namespace

std::unique_ptr<ChildRunner> MakeChildRunner(std::chrono::milliseconds limit) {
  return std::make_unique<PosixChildRunner>(limit);
}

std::string HandedArgument(const dos::HostFolder&) { return std::to_string(kHandedDescriptor); }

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
