#include "watch/event_source.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "watch/handshake_files.h"

namespace vexlor::watch {
namespace {

// A node directory and a display directory may be one folder, and so one
// watch: each adds its events to the other's.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_UNMOUNT | IN_ONLYDIR | IN_MASK_ADD;
constexpr uint32_t kNamesComeAndGo = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kDisplayMask = kNamesComeAndGo | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// A view's lock file: the lock goes with the last descriptor of the open
// file that holds it, which is when a file opened for writing reports its
// close (the service's own looks open it read-only, and report nothing).
// The link at its name, if one is put there, is watched, never followed.
constexpr uint32_t kViewMask = IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_MASK_ADD;

// A limit of the system's, as the sysop reads and raises it.
std::string LimitText(const char* name, const char* file) {
  std::ifstream in(file);
  long long value = -1;
  in >> value;
  std::string now = value >= 0 ? " (" + std::to_string(value) + " now)" : "";
  return std::string(name) + now + " is reached for this user: raise it, such as sysctl " + name + "=" +
         std::to_string(value > 0 ? value * 4 : 524288) + " and for good in a file in /etc/sysctl.d/";
}

// Why the system refuses a watch of a folder that is there, in words that
// point at the mend; `instance` for inotify_init1's refusals.
std::string RefusalText(int err, bool instance) {
  std::string text = "the system refuses ";
  if (instance) {
    text += "an inotify instance: ";
    if (err == EMFILE) {
      return text + LimitText("fs.inotify.max_user_instances", "/proc/sys/fs/inotify/max_user_instances") +
             " (or this process has as many files open as it may)";
    }
  } else {
    text += "a watch: ";
    if (err == ENOSPC) return text + LimitText("fs.inotify.max_user_watches", "/proc/sys/fs/inotify/max_user_watches");
    if (err == EACCES) return text + "permission denied: this user may not read the folder";
  }
  return text + std::strerror(err);
}

// What a watch asked for now comes to: watched, the folder not there, or
// refused with errno.
constexpr int kWatched = 0;
constexpr int kMissing = -1;

class InotifyEventSource : public EventSource {
 public:
  explicit InotifyEventSource(std::chrono::milliseconds retry) : retry_(retry) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) Fail("sigprocmask");
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) Fail("signalfd");
    // An instance refused (a limit reached) is asked for again with every
    // watch; meanwhile every watch counts as refused.
    OpenInotify();
  }
  ~InotifyEventSource() override {
    if (inotify_ >= 0) close(inotify_);
    close(signals_);
  }

  void AddNode(size_t node, const std::string& directory) override {
    if (nodes_.size() <= node) nodes_.resize(node + 1);
    nodes_[node].directory = directory;
    nodes_[node].watch = -1;
    nodes_[node].known = true;
    int result = TryWatch(node);
    if (result == kMissing) queued_.push_back({EventKind::kDirectoryGone, node});
    if (result > 0) {
      nodes_[node].refused = result;
      queued_.push_back({EventKind::kNodeWatchRefused, node, RefusalFor(result)});
    }
  }

  void AddDisplay(size_t node, const std::string& directory) override {
    if (displays_.size() <= node) displays_.resize(node + 1);
    displays_[node] = {directory, -1, 0};
    int result = TryWatchDisplay(displays_[node]);
    if (result > 0) {
      displays_[node].refused = result;
      queued_.push_back({EventKind::kDisplayWatchRefused, node, RefusalFor(result)});
    }
  }

  bool AddView(size_t node, const std::string& marker) override {
    if (views_.size() <= node) views_.resize(node + 1, -1);
    int wd = inotify_ < 0 ? -1 : inotify_add_watch(inotify_, marker.c_str(), kViewMask);
    if (views_[node] >= 0 && views_[node] != wd) ForgetView(node);
    views_[node] = wd;
    return wd >= 0;
  }

  std::vector<WatchEvent> Wait(std::chrono::milliseconds timeout) override {
    std::vector<WatchEvent> events = std::exchange(queued_, {});
    if (inotify_ < 0) OpenInotify();
    RetryGone(events);
    RetryDisplays(events);
    if (!events.empty()) return events;
    if (AnyGone() || AnyDisplayUnwatched()) timeout = std::min(timeout, retry_);
    // A refused instance is -1, which poll passes over.
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {signals_, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) Fail("poll");
    // Checked when idle, and every `retry_` on a board whose other nodes
    // never let the source idle.
    auto now = std::chrono::steady_clock::now();
    if (ready == 0 || now >= nextIdentityCheck_) {
      CheckIdentity(events);
      nextIdentityCheck_ = now + retry_;
    }
    if (ready <= 0) return events;
    if (fds[0].revents & POLLIN) ReadInotify(events);
    if (fds[1].revents & POLLIN) ReadSignals(events);
    return events;
  }

 private:
  struct Node {
    std::string directory;
    int watch = -1;           // -1: not watched now
    int refused = 0;          // the errno of the refusal last reported, 0 for none
    bool known = false;
    dev_t device = 0;         // what the path named when it was watched
    ino_t inode = 0;
  };

  struct Display {
    std::string directory;
    int watch = -1;   // -1: not watched now (missing, gone, or refused)
    int refused = 0;  // as for a node
  };

  [[noreturn]] static void Fail(const char* call) {
    throw std::runtime_error(std::string(call) + ": " + std::strerror(errno));
  }

  void OpenInotify() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    instanceRefused_ = inotify_ < 0 ? errno : 0;
  }

  // The refusal's words for a result of TryWatch: an instance refused is
  // told apart from a watch refused by the sign of the number.
  std::string RefusalFor(int result) const {
    return result > kInstanceRefused ? RefusalText(result - kInstanceRefused, true) : RefusalText(result, false);
  }
  static constexpr int kInstanceRefused = 1 << 16;

  // kWatched, kMissing, or the errno of the refusal (past kInstanceRefused
  // when the instance itself is refused).
  int TryWatch(size_t node) {
    Node& n = nodes_[node];
    struct stat st;
    if (stat(n.directory.c_str(), &st) != 0) return n.refused = 0, kMissing;
    if (inotify_ < 0) return kInstanceRefused + instanceRefused_;
    int wd = inotify_add_watch(inotify_, n.directory.c_str(), kWatchMask);
    if (wd < 0) return errno == ENOENT || errno == ENOTDIR ? (n.refused = 0, kMissing) : errno;
    n.watch = wd;
    n.device = st.st_dev;
    n.inode = st.st_ino;
    n.refused = 0;
    return kWatched;
  }

  int TryWatchDisplay(Display& d) {
    if (inotify_ < 0) return kInstanceRefused + instanceRefused_;
    d.watch = inotify_add_watch(inotify_, d.directory.c_str(), kDisplayMask);
    if (d.watch >= 0) return d.refused = 0, kWatched;
    return errno == ENOENT || errno == ENOTDIR ? (d.refused = 0, kMissing) : errno;
  }

  // A folder mounted over the watched one, or removed and made anew between
  // two looks, sends the old watch nothing: the path is checked now and then.
  void CheckIdentity(std::vector<WatchEvent>& events) {
    for (size_t n = 0; n < nodes_.size(); ++n) {
      Node& node = nodes_[n];
      if (!node.known || node.watch < 0) continue;
      struct stat st;
      bool same = stat(node.directory.c_str(), &st) == 0 && st.st_dev == node.device &&
                  st.st_ino == node.inode;
      if (same) continue;
      int old = node.watch;
      ForWatch(old, [&](size_t k) { nodes_[k].watch = -1; });
      DropDisplays(old);
      inotify_rm_watch(inotify_, old);
      events.push_back({EventKind::kDirectoryGone, n});
    }
  }

  bool AnyDisplayUnwatched() const {
    return std::any_of(displays_.begin(), displays_.end(),
                       [](const Display& d) { return !d.directory.empty() && d.watch < 0; });
  }

  // A display directory watched again may have changed while it was not.
  // A refusal is reported once, until the watch is granted or the folder
  // goes.
  void RetryDisplays(std::vector<WatchEvent>& events) {
    for (size_t n = 0; n < displays_.size(); ++n) {
      Display& d = displays_[n];
      if (d.directory.empty() || d.watch >= 0) continue;
      int result = TryWatchDisplay(d);
      if (result == kWatched) events.push_back({EventKind::kDisplayChanged, n});
      if (result > 0 && result != std::exchange(d.refused, result)) {
        events.push_back({EventKind::kDisplayWatchRefused, n, RefusalFor(result)});
      }
    }
  }

  void DropDisplays(int wd) {
    for (Display& d : displays_) {
      if (d.watch == wd) d.watch = -1;
    }
  }

  bool AnyGone() const {
    return std::any_of(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.known && n.watch < 0; });
  }

  void RetryGone(std::vector<WatchEvent>& events) {
    for (size_t n = 0; n < nodes_.size(); ++n) {
      if (!nodes_[n].known || nodes_[n].watch >= 0) continue;
      int result = TryWatch(n);
      if (result == kWatched) events.push_back({EventKind::kDirectoryBack, n});
      if (result > 0 && result != std::exchange(nodes_[n].refused, result)) {
        events.push_back({EventKind::kNodeWatchRefused, n, RefusalFor(result)});
      }
    }
  }

  bool WatchesFolder(int wd) const {
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.known && n.watch == wd; }) ||
           std::any_of(displays_.begin(), displays_.end(), [&](const Display& d) { return d.watch == wd; });
  }

  // The view's watch goes, unless another view or a folder shares it.
  void ForgetView(size_t node) {
    int wd = std::exchange(views_[node], -1);
    if (std::count(views_.begin(), views_.end(), wd) == 0 && !WatchesFolder(wd)) inotify_rm_watch(inotify_, wd);
  }

  // A view's lock file let go, moved or removed; returns whether the watch
  // is a view's alone.
  bool ReportViews(const inotify_event& e, std::vector<WatchEvent>& events) {
    bool any = false;
    for (size_t k = 0; k < views_.size(); ++k) {
      if (views_[k] != e.wd) continue;
      any = true;
      events.push_back({EventKind::kViewChanged, k});
      if (e.mask & IN_MOVE_SELF) {
        ForgetView(k);
      } else if (e.mask & (IN_IGNORED | IN_DELETE_SELF)) {
        views_[k] = -1;
      }
    }
    return any && !WatchesFolder(e.wd);
  }

  // Several nodes may share one directory, and so one watch.
  template <typename Visit>
  void ForWatch(int wd, Visit visit) {
    for (size_t n = 0; n < nodes_.size(); ++n) {
      if (nodes_[n].known && nodes_[n].watch == wd) visit(n);
    }
  }

  void Gone(int wd, std::vector<WatchEvent>& events) {
    ForWatch(wd, [&](size_t n) {
      nodes_[n].watch = -1;
      events.push_back({EventKind::kDirectoryGone, n});
    });
  }

  void ReadInotify(std::vector<WatchEvent>& events) {
    alignas(inotify_event) char buffer[64 * 1024];
    // A read takes every event queued that fits: only a buffer filled to
    // within one event of its end may have left some for another read.
    constexpr ssize_t kFull = static_cast<ssize_t>(sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1);
    for (ssize_t n = kFull + 1; n > kFull;) {
      n = read(inotify_, buffer, sizeof buffer);
      if (n <= 0) return;  // EAGAIN: all read
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        if (e->mask & IN_Q_OVERFLOW) {
          // Events were lost: every node looks again.
          for (size_t k = 0; k < nodes_.size(); ++k) {
            if (!nodes_[k].known) continue;
            events.push_back({EventKind::kRequest, k});
            events.push_back({EventKind::kNodeFileClosed, k});
          }
          for (size_t k = 0; k < displays_.size(); ++k) {
            if (!displays_[k].directory.empty()) events.push_back({EventKind::kDisplayChanged, k});
          }
          for (size_t k = 0; k < views_.size(); ++k) {
            if (views_[k] >= 0) events.push_back({EventKind::kViewChanged, k});
          }
          continue;
        }
        if (ReportViews(*e, events)) continue;
        if (e->mask & IN_MOVE_SELF) {
          // Renamed away: the watch follows the old folder, not the path.
          inotify_rm_watch(inotify_, e->wd);
          Gone(e->wd, events);
          DropDisplays(e->wd);
          continue;
        }
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
          Gone(e->wd, events);
          DropDisplays(e->wd);
          continue;
        }
        if (e->len == 0) continue;
        if (e->mask & kNamesComeAndGo) {
          for (size_t k = 0; k < displays_.size(); ++k) {
            if (displays_[k].watch == e->wd) events.push_back({EventKind::kDisplayChanged, k});
          }
        }
        if (!(e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) continue;
        std::string_view name(e->name);
        EventKind kind;
        if (SameNameCaseBlind(name, kRequestName)) {
          kind = EventKind::kRequest;
        } else if (SameNameCaseBlind(name, kNodeFileName)) {
          kind = EventKind::kNodeFileClosed;
        } else {
          continue;
        }
        ForWatch(e->wd, [&](size_t k) { events.push_back({kind, k}); });
      }
    }
  }

  void ReadSignals(std::vector<WatchEvent>& events) {
    signalfd_siginfo info;
    while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      events.push_back({info.ssi_signo == SIGCHLD ? EventKind::kChildEnded : EventKind::kStop, 0});
    }
  }

  std::chrono::milliseconds retry_;
  std::chrono::steady_clock::time_point nextIdentityCheck_{};
  int inotify_ = -1;
  int instanceRefused_ = 0;  // errno of the instance refused, while inotify_ is -1
  int signals_ = -1;
  std::vector<Node> nodes_;
  std::vector<Display> displays_;  // by node
  std::vector<int> views_;         // by node: the watch of its view's lock file, -1 for none
  std::vector<WatchEvent> queued_;
};

}  // namespace

std::unique_ptr<EventSource> MakeEventSource(std::chrono::milliseconds retry) {
  return std::make_unique<InotifyEventSource>(retry);
}

}  // namespace vexlor::watch
