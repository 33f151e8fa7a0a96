// vexwatch --run on Linux: a user namespace that maps the caller's own user
// and group to themselves (so the emulator runs with no more rights than
// its user, and files keep their owners) and, owned by it, a mount
// namespace in which the shared display directory is bound at the view's
// shared/ and the node's own folder over the display directory, and a PID
// namespace whose first process is ours: it holds the view's lock and ends
// every process of the namespace before it lets go of it. Nothing of the
// host's mounts changes: mounts made here never leave the namespace.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "watch/scoped_fd.h"
#include "watch/view_folder.h"
#include "watch/view_run.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {
namespace {

volatile sig_atomic_t runningChild = 0;

void ForwardSignal(int sig) {
  if (runningChild > 0) kill(static_cast<pid_t>(runningChild), sig);
}

// What the children say through the report pipe: which step failed, and
// errno; or, from the process that made the view, the pid of the view's
// first process. Nothing comes of a step that worked.
struct Report {
  int step = -1;
  int error = 0;
  pid_t pid = 0;
};

constexpr int kExecStep = 100;
constexpr int kInitStarted = 101;
const char* const kViewSteps[] = {
    "unshare (user namespaces are not allowed here)",
    "writing /proc/self/setgroups",
    "mapping the user (/proc/self/uid_map)",
    "mapping the group (/proc/self/gid_map)",
    "keeping the mounts private",
    "opening the folders of the view",
    "binding the shared display directory",
    "binding the node's own folder over the display directory",
    "starting the view's first process",
};
constexpr int kForkStep = 8;

std::string Reason(int err) { return std::strerror(err); }

bool WriteProcFile(const char* path, const std::string& text) {
  ScopedFd fd(open(path, O_WRONLY | O_CLOEXEC));
  if (!fd.ok()) return false;
  return write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string FdPath(const ScopedFd& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

void Say(int reportFd, const Report& report) { (void)!write(reportFd, &report, sizeof report); }

// The next report; false once every writer is gone.
bool ReadReport(int fd, Report& report) {
  ssize_t n;
  do n = read(fd, &report, sizeof report);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof report);
}

// In the child, before the exec. Returns the step that failed, or -1. The
// process ids made from here on are those of a namespace of their own.
int EnterView(const ViewPaths& view, const std::string& display, uid_t uid, gid_t gid) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) != 0) return 0;
  // The file is missing on kernels that had no need of it.
  if (!WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) return 1;
  if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n")) return 2;
  if (!WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) return 3;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) return 4;
  // Opened here, in the new namespace, whose mounts these must be; the
  // view's own entries without following a link.
  ScopedFd folder(open(view.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  ScopedFd shared(folder.ok() ? openat(folder.get(), kViewSharedName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
  ScopedFd own(folder.ok() ? openat(folder.get(), kViewMenusName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
  ScopedFd shown(open(display.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!shared.ok() || !own.ok() || !shown.ok()) return 5;
  if (mount(FdPath(shown).c_str(), FdPath(shared).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return 6;
  if (mount(FdPath(own).c_str(), FdPath(shown).c_str(), nullptr, MS_BIND, nullptr) != 0) return 7;
  return -1;
}

// The program a command names, found as a shell finds it: a name with a
// slash as it is; else the first executable file of that name in a folder
// of PATH, passing over folders this user cannot search and entries that
// are no file. Empty when there is none; `why` then says so, and what to do.
std::string FindCommand(const std::string& name, std::string& why, int& status) {
  if (name.find('/') != std::string::npos) return name;
  const char* variable = std::getenv("PATH");
  std::string path = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  std::string denied;
  for (size_t start = 0; !name.empty() && start <= path.size();) {
    size_t end = std::min(path.find(':', start), path.size());
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) return candidate;
    if (denied.empty()) denied = candidate;
  }
  if (!denied.empty()) {
    status = 126;
    why = "permission denied: " + denied + " is not executable by this user (uid " + std::to_string(geteuid()) +
          "); make it executable, or give the emulator's path";
  } else {
    status = 127;
    why = "not found in PATH (" + path + "); check the name, or give the emulator's path";
  }
  return "";
}

// What is needed to exec the command in a child.
struct Exec {
  std::string program;      // the file to run
  std::vector<char*> argv;  // as given
  char cwd[PATH_MAX];
  bool haveCwd = false;
};

Exec ExecOf(const std::string& program, const std::vector<std::string>& command) {
  Exec e;
  e.program = program;
  for (const std::string& a : command) e.argv.push_back(const_cast<char*>(a.c_str()));
  e.argv.push_back(nullptr);
  e.haveCwd = getcwd(e.cwd, sizeof e.cwd) != nullptr;
  return e;
}

// The command itself, in a child: the signals as a shell leaves them, the
// working folder again (seen through the view, where there is one).
[[noreturn]] void ExecCommand(const Exec& e, int reportFd) {
  if (e.haveCwd) (void)!chdir(e.cwd);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(e.program.c_str(), e.argv.data());
  if (errno == ENOEXEC) {
    // A file with no interpreter line of its own runs under sh, as a
    // shell runs it.
    std::vector<char*> shell{const_cast<char*>("sh"), const_cast<char*>(e.program.c_str())};
    shell.insert(shell.end(), e.argv.begin() + 1, e.argv.end());
    execv("/bin/sh", shell.data());
    errno = ENOEXEC;
  }
  Say(reportFd, {kExecStep, errno, 0});
  _exit(127);
}

void ReapAll() {
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
}

// Killed from the namespace's first process, -1 is every other process in
// the namespace; a process made meanwhile is killed in the next round, and
// only an empty namespace ends the loop. (Only as that first process: -1
// anywhere else is every process this user may signal.)
void KillAndReapEverything(pid_t command) {
  if (getpid() != 1) {
    if (command > 0) kill(command, SIGKILL);
    ReapAll();
    return;
  }
  while (kill(-1, SIGKILL) == 0) ReapAll();
  ReapAll();
}

// The view's first process, the init of its PID namespace: it holds the
// view's lock (its copy of the marker's descriptor), starts the command and
// passes SIGTERM and SIGHUP on to it. When the command ends, or --run is
// gone (its end of `lifeline` closed, however it ended, SIGKILL included),
// it kills every process left in the namespace, reaps them all and only
// then ends, with the command's status as a shell gives it: so the lock
// outlives every process that could read the view.
[[noreturn]] void RunViewInit(const Exec& e, int lifeline, int reportFd) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  ScopedFd signals(signalfd(-1, &set, SFD_CLOEXEC));
  pid_t command = signals.ok() ? fork() : -1;
  if (command == 0) ExecCommand(e, reportFd);
  if (command < 0) {
    Say(reportFd, {kExecStep, errno, 0});
    _exit(127);
  }
  close(reportFd);
  int status = 127;
  for (bool ended = false; !ended;) {
    pollfd fds[2] = {{lifeline, POLLIN, 0}, {signals.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Nothing is ever written: readable means --run is gone.
    if (fds[0].revents) break;
    signalfd_siginfo info;
    if (read(signals.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    if (info.ssi_signo != SIGCHLD) {
      kill(command, static_cast<int>(info.ssi_signo));
      continue;
    }
    int waited = 0;
    for (pid_t done; (done = waitpid(-1, &waited, WNOHANG)) > 0;) {
      if (done != command) continue;
      status = WIFEXITED(waited) ? WEXITSTATUS(waited) : WIFSIGNALED(waited) ? 128 + WTERMSIG(waited) : 127;
      ended = true;
    }
  }
  KillAndReapEverything(command);
  _exit(status);
}

// Starts the command in the view: a child enters the view and starts the
// view's first process, then waits for it and ends with its status. The
// report says what failed, and the first process's pid, which SIGTERM and
// SIGHUP are passed to.
// `lifeline` gets the end of the pipe whose closing tells the first
// process that --run is gone: it is kept open until the run ends.
pid_t LaunchInView(const Exec& e, const ViewPaths& view, const std::string& display, Report& report,
                   ScopedFd& lifeline) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  int pipeFds[2], lifeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0 || pipe2(lifeFds, O_CLOEXEC) != 0) {
    report = {kExecStep, errno, 0};
    return -1;
  }
  ScopedFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  ScopedFd lifeRead(lifeFds[0]);
  lifeline = ScopedFd(lifeFds[1]);
  pid_t pid = fork();
  if (pid == 0) {
    // Held by --run alone.
    lifeline = ScopedFd();
    readEnd = ScopedFd();
    int step = EnterView(view, display, uid, gid);
    if (step >= 0) {
      Say(writeEnd.get(), {step, errno, 0});
      _exit(127);
    }
    pid_t init = fork();
    if (init == 0) RunViewInit(e, lifeRead.get(), writeEnd.get());
    if (init < 0) {
      Say(writeEnd.get(), {kForkStep, errno, 0});
      _exit(127);
    }
    Say(writeEnd.get(), {kInitStarted, 0, init});
    writeEnd = ScopedFd();
    lifeRead = ScopedFd();
    int status = 0;
    while (waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127);
  }
  if (pid < 0) {
    report = {kExecStep, errno, 0};
    return -1;
  }
  writeEnd = ScopedFd();
  lifeRead = ScopedFd();
  for (Report said; ReadReport(readEnd.get(), said);) {
    if (said.step == kInitStarted) {
      runningChild = said.pid;
    } else {
      report = said;
    }
  }
  return pid;
}

// Starts the command with no view, tied to this process: it is killed
// when --run ends, however it ends.
pid_t LaunchAlone(const Exec& e, Report& report) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    report = {kExecStep, errno, 0};
    return -1;
  }
  ScopedFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    ExecCommand(e, writeEnd.get());
  }
  if (pid < 0) {
    report = {kExecStep, errno, 0};
    return -1;
  }
  runningChild = pid;
  writeEnd = ScopedFd();
  for (Report said; ReadReport(readEnd.get(), said);) report = said;
  return pid;
}

// Waits for the child; the status a shell would give.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  runningChild = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

int Finish(pid_t pid, const std::vector<std::string>& command, const Report& report, std::ostream& log) {
  if (pid < 0) {
    log << "vexwatch: cannot start " << command[0] << ": " << Reason(report.error) << std::endl;
    return 127;
  }
  int status = WaitFor(pid);
  if (report.step == kExecStep) {
    log << "vexwatch: cannot run " << command[0] << ": "
        << (report.error == ENOENT ? "not found; check the path" : Reason(report.error)) << std::endl;
    return report.error == ENOENT ? 127 : 126;
  }
  return status;
}

class SignalsWhileRunning {
 public:
  SignalsWhileRunning() {
    struct sigaction ignore {}, forward {};
    ignore.sa_handler = SIG_IGN;
    forward.sa_handler = ForwardSignal;
    sigemptyset(&ignore.sa_mask);
    sigemptyset(&forward.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      sigaction(kSignals[i], i < 2 ? &ignore : &forward, &saved_[i]);
    }
    sigprocmask(SIG_BLOCK, nullptr, &savedMask_);
    Hold();
  }
  ~SignalsWhileRunning() {
    sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  // SIGTERM and SIGHUP wait while the process they go to is being started.
  void Hold() { sigprocmask(SIG_BLOCK, &Forwarded(), nullptr); }
  void Deliver() { sigprocmask(SIG_UNBLOCK, &Forwarded(), nullptr); }

 private:
  static const sigset_t& Forwarded() {
    static const sigset_t set = [] {
      sigset_t s;
      sigemptyset(&s);
      sigaddset(&s, SIGTERM);
      sigaddset(&s, SIGHUP);
      return s;
    }();
    return set;
  }
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  struct sigaction saved_[4];
  sigset_t savedMask_;
};

bool Inside(const std::string& path, const std::string& folder) {
  char a[PATH_MAX], b[PATH_MAX];
  if (!realpath(path.c_str(), a) || !realpath(folder.c_str(), b)) return false;
  std::string p = a, f = b;
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (f == "/" || p[f.size()] == '/'));
}

// The host asks for its menus by writing into the node directory: an
// emulator that cannot gets no menus at any logon.
std::string NodeDirectoryProblem(const ServedNode& node) {
  if (faccessat(AT_FDCWD, node.hostNodeDirectory.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return "the emulator's user (uid " + std::to_string(geteuid()) + ") cannot write the node directory " +
           node.hostNodeDirectory + " (" + Reason(errno) + "), where the host asks for its menus; give the board " +
           "to the user the emulator runs as, and run vexwatch --run as that user";
  }
  return "";
}

// Makes the view's folders (never through a link) and takes the marker's
// lock; returns what stands in the way, or nothing.
std::string Prepare(const ServedNode& node, const ViewPaths& view, ScopedFd& marker) {
  if (std::string problem = NodeDirectoryProblem(node); !problem.empty()) return problem;
  std::string configFolder = node.configHostPath.substr(0, node.configHostPath.rfind('/') + 1);
  if (Inside(configFolder, node.hostDisplayDirectory)) {
    return "the configuration lies in its own display directory " + node.hostDisplayDirectory +
           ", which the view covers; keep it in another folder";
  }
  if (std::string problem = MakeViewFolders(view); !problem.empty()) return problem;
  ScopedFd folder(open(view.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) return view.folder + ": " + Reason(errno);
  if (mkdirat(folder.get(), kViewSharedName, 0755) != 0 && errno != EEXIST) {
    return "cannot make " + view.shared + ": " + Reason(errno);
  }
  struct stat shared;
  if (fstatat(folder.get(), kViewSharedName, &shared, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(shared.st_mode)) {
    return view.shared + " is not a folder (a link or a file); remove it";
  }
  marker = ScopedFd(openat(folder.get(), kViewMarkerName,
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  struct stat st;
  if (!marker.ok() || fstat(marker.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return view.marker + (marker.ok() || errno == ELOOP ? " is not a file; remove it" : ": " + Reason(errno));
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(marker.get(), F_OFD_SETLK, &lock) != 0) {
    return errno == EAGAIN || errno == EACCES
               ? "another vexwatch --run already runs this node's emulator (it holds " + view.marker + ")"
               : "cannot lock " + view.marker + ": " + Reason(errno);
  }
  return "";
}

}  // namespace

int RunInView(const ServedNode& node, const std::vector<std::string>& command, std::ostream& log) {
  // A process that took another user's rights from root is not dumpable,
  // and its /proc/self files are root's: the view's user and group maps
  // could not be written. It holds nothing of root's but the configuration
  // it read, so it is that user's process again in full.
  prctl(PR_SET_DUMPABLE, 1);
  // A command that cannot be run is said before the view is made.
  std::string notFound;
  int notRun = 0;
  std::string program = FindCommand(command[0], notFound, notRun);
  if (program.empty()) {
    log << "vexwatch: cannot run " << command[0] << ": " << notFound << std::endl;
    return notRun;
  }
  ViewPaths view = ViewPathsFor(node.configHostPath);
  ScopedFd marker;
  std::string problem;
  if (node.driveView) {
    // A drive view: the emulator mounts the view folder as the display
    // directory's drive itself, so no namespace is made; the folder is made
    // where it is missing, for the emulator's mount, and the service keeps
    // it. The command is killed when --run ends, however it ends; what it
    // started is not.
    problem = NodeDirectoryProblem(node);
    if (problem.empty()) problem = MakeViewFolders(view);
  } else {
    problem = Prepare(node, view, marker);
    if (problem.empty()) problem = KeepViewFolder(view, node.hostDisplayDirectory, ViewForm::kNamespace).error;
  }
  if (!problem.empty()) {
    log << "vexwatch: " << node.label << ": " << problem << std::endl;
    return kRunRefused;
  }

  // While the command runs, Ctrl-C and Ctrl-\ are its own (as with
  // system()); SIGTERM and SIGHUP are passed on to it, once it is known
  // whom to pass them to.
  SignalsWhileRunning signals;
  Exec exec = ExecOf(program, command);
  Report report;
  if (node.driveView) {
    pid_t pid = LaunchAlone(exec, report);
    signals.Deliver();
    return Finish(pid, command, report, log);
  }
  ScopedFd lifeline;
  pid_t pid = LaunchInView(exec, view, node.hostDisplayDirectory, report, lifeline);
  signals.Deliver();
  if (pid < 0 || report.step < 0 || report.step == kExecStep) return Finish(pid, command, report, log);
  WaitFor(pid);
  lifeline = ScopedFd();

  // No view: the marker goes, so the service builds into the shared folder.
  // The view's links point at the shared folder itself again, as an
  // emulator that mounts the view folder as its drive sees it (a drive
  // view): through shared/ they would lead nowhere now.
  marker = ScopedFd();
  KeepViewFolder(view, node.hostDisplayDirectory, ViewForm::kDrive);
  std::string why = report.step == 0 && report.error == ENOSPC ? "user.max_user_namespaces allows none"
                                                                : Reason(report.error);
  log << "vexwatch: " << node.label << ": no view of the display directory " << node.displayDirectory
      << " can be made here (" << kViewSteps[report.step] << ": " << why
      << "); the emulator sees the shared folder, and its menus are built there (for a view of its own "
         "without namespaces, see --drive-views)"
      << std::endl;
  report = Report{};
  signals.Hold();
  pid = LaunchAlone(exec, report);
  signals.Deliver();
  return Finish(pid, command, report, log);
}

}  // namespace vexlor::watch
