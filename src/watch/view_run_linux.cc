// vexwatch --run on Linux: a user namespace that maps the caller's own user
// and group to themselves (so the emulator runs with no more rights than
// its user, and files keep their owners) and, owned by it, a mount
// namespace in which the shared display directory is bound at the view's
// shared/ and the node's own folder over the display directory. Nothing of
// the host's mounts changes: mounts made here never leave the namespace.
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "watch/scoped_fd.h"
#include "watch/view_folder.h"
#include "watch/view_run.h"

namespace vexlor::watch {
namespace {

volatile sig_atomic_t runningChild = 0;

void ForwardSignal(int sig) {
  if (runningChild > 0) kill(static_cast<pid_t>(runningChild), sig);
}

// What a child says through its report pipe before the exec: which step
// failed, and errno. Nothing comes when the exec works.
struct Report {
  int step = -1;
  int error = 0;
};

constexpr int kExecStep = 100;
const char* const kViewSteps[] = {
    "unshare (user namespaces are not allowed here)",
    "writing /proc/self/setgroups",
    "mapping the user (/proc/self/uid_map)",
    "mapping the group (/proc/self/gid_map)",
    "keeping the mounts private",
    "opening the folders of the view",
    "binding the shared display directory",
    "binding the node's own folder over the display directory",
};

std::string Reason(int err) { return std::strerror(err); }

bool WriteProcFile(const char* path, const std::string& text) {
  ScopedFd fd(open(path, O_WRONLY | O_CLOEXEC));
  if (!fd.ok()) return false;
  return write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string FdPath(const ScopedFd& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

// In the child, before the exec. Returns the step that failed, or -1.
int EnterView(const ViewPaths& view, const std::string& display, uid_t uid, gid_t gid) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 0;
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

// Starts `command`, after `enter` (when given) has run in the child; the
// report says what failed before the exec.
pid_t Launch(const std::vector<std::string>& command, const std::function<int()>& enter, Report& report) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char cwd[PATH_MAX];
  bool haveCwd = getcwd(cwd, sizeof cwd) != nullptr;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    report = {kExecStep, errno};
    return -1;
  }
  ScopedFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  pid_t pid = fork();
  if (pid == 0) {
    Report failed;
    if (enter) failed.step = enter();
    if (failed.step < 0) {
      // The working folder again, now seen through the view.
      if (haveCwd) (void)!chdir(cwd);
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execvp(argv[0], argv.data());
      failed.step = kExecStep;
    }
    failed.error = errno;
    (void)!write(writeEnd.get(), &failed, sizeof failed);
    _exit(127);
  }
  if (pid < 0) {
    report = {kExecStep, errno};
    return -1;
  }
  runningChild = pid;
  writeEnd = ScopedFd();
  ssize_t n;
  do n = read(readEnd.get(), &report, sizeof report);
  while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof report)) report = Report{};
  return pid;
}

// Waits for the child, passing on SIGTERM and SIGHUP; the status a shell
// would give.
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

int RunCommand(const std::vector<std::string>& command, const std::function<int()>& enter, Report& report,
               std::ostream& log) {
  pid_t pid = Launch(command, enter, report);
  if (pid < 0) {
    log << "vexwatch: cannot start " << command[0] << ": " << Reason(report.error) << std::endl;
    return 127;
  }
  int status = WaitFor(pid);
  if (report.step == kExecStep) {
    log << "vexwatch: cannot run " << command[0] << ": " << Reason(report.error) << std::endl;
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
  }
  ~SignalsWhileRunning() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  struct sigaction saved_[4];
};

bool Inside(const std::string& path, const std::string& folder) {
  char a[PATH_MAX], b[PATH_MAX];
  if (!realpath(path.c_str(), a) || !realpath(folder.c_str(), b)) return false;
  std::string p = a, f = b;
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (f == "/" || p[f.size()] == '/'));
}

// Makes the view's folders (never through a link) and takes the marker's
// lock; returns what stands in the way, or nothing.
std::string Prepare(const ServedNode& node, const ViewPaths& view, ScopedFd& marker) {
  std::string configFolder = node.configHostPath.substr(0, node.configHostPath.rfind('/') + 1);
  if (Inside(configFolder, node.hostDisplayDirectory)) {
    return "the configuration lies in its own display directory " + node.hostDisplayDirectory +
           ", which the view covers; keep it in another folder";
  }
  if (mkdir(view.folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return "cannot make the view folder " + view.folder + ": " + Reason(errno);
  }
  ScopedFd folder(open(view.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) {
    return view.folder + (errno == ELOOP || errno == ENOTDIR ? " is not a folder (a link or a file); remove it"
                                                             : ": " + Reason(errno));
  }
  for (const char* name : {kViewMenusName, kViewSharedName}) {
    if (mkdirat(folder.get(), name, 0755) != 0 && errno != EEXIST) {
      return "cannot make " + view.folder + "/" + name + ": " + Reason(errno);
    }
    struct stat st;
    if (fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
      return view.folder + "/" + name + " is not a folder (a link or a file); remove it";
    }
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
  ViewPaths view = ViewPathsFor(node.configHostPath);
  ScopedFd marker;
  std::string problem = Prepare(node, view, marker);
  LinkUpkeep seeded;
  if (problem.empty()) seeded = UpdateViewLinks(view, node.hostDisplayDirectory);
  if (problem.empty()) problem = seeded.error;
  if (!problem.empty()) {
    log << "vexwatch: " << node.label << ": " << problem << std::endl;
    return kRunRefused;
  }

  // While the command runs, Ctrl-C and Ctrl-\ are its own (as with
  // system()); SIGTERM and SIGHUP are passed on to it.
  SignalsWhileRunning signals;
  uid_t uid = geteuid();
  gid_t gid = getegid();
  Report report;
  int status = RunCommand(
      command, [&] { return EnterView(view, node.hostDisplayDirectory, uid, gid); }, report, log);
  if (report.step < 0 || report.step == kExecStep) return status;

  // No view: the marker goes, so the service builds into the shared folder.
  marker = ScopedFd();
  std::string why = report.step == 0 && report.error == ENOSPC ? "user.max_user_namespaces allows none"
                                                                : Reason(report.error);
  log << "vexwatch: " << node.label << ": no view of the display directory " << node.displayDirectory
      << " can be made here (" << kViewSteps[report.step] << ": " << why
      << "); the emulator sees the shared folder, and its menus are built there" << std::endl;
  return RunCommand(command, {}, report, log);
}

}  // namespace vexlor::watch
