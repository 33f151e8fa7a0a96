#include "watch/event_source.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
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

class InotifyEventSource : public EventSource {
 public:
  explicit InotifyEventSource(std::chrono::milliseconds retry) : retry_(retry) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) Fail("sigprocmask");
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) Fail("signalfd");
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) Fail("inotify_init1");
  }
  ~InotifyEventSource() override {
    close(inotify_);
    close(signals_);
  }

  void AddNode(size_t node, const std::string& directory) override {
    if (nodes_.size() <= node) nodes_.resize(node + 1);
    nodes_[node].directory = directory;
    nodes_[node].watch = -1;
    nodes_[node].known = true;
    if (!TryWatch(node)) queued_.push_back({EventKind::kDirectoryGone, node});
  }

  void AddDisplay(size_t node, const std::string& directory) override {
    if (displays_.size() <= node) displays_.resize(node + 1);
    displays_[node] = {directory, inotify_add_watch(inotify_, directory.c_str(), kDisplayMask)};
  }

  std::vector<WatchEvent> Wait(std::chrono::milliseconds timeout) override {
    std::vector<WatchEvent> events = std::exchange(queued_, {});
    RetryGone(events);
    RetryDisplays(events);
    if (!events.empty()) return events;
    if (AnyGone() || AnyDisplayUnwatched()) timeout = std::min(timeout, retry_);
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
    bool known = false;
    dev_t device = 0;         // what the path named when it was watched
    ino_t inode = 0;
  };

  struct Display {
    std::string directory;
    int watch = -1;  // -1: not watched now (missing, or gone)
  };

  [[noreturn]] static void Fail(const char* call) {
    throw std::runtime_error(std::string(call) + ": " + std::strerror(errno));
  }

  bool TryWatch(size_t node) {
    struct stat st;
    if (stat(nodes_[node].directory.c_str(), &st) != 0) return false;
    int wd = inotify_add_watch(inotify_, nodes_[node].directory.c_str(), kWatchMask);
    if (wd < 0) return false;
    nodes_[node].watch = wd;
    nodes_[node].device = st.st_dev;
    nodes_[node].inode = st.st_ino;
    return true;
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
  void RetryDisplays(std::vector<WatchEvent>& events) {
    for (size_t n = 0; n < displays_.size(); ++n) {
      Display& d = displays_[n];
      if (d.directory.empty() || d.watch >= 0) continue;
      d.watch = inotify_add_watch(inotify_, d.directory.c_str(), kDisplayMask);
      if (d.watch >= 0) events.push_back({EventKind::kDisplayChanged, n});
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
      if (TryWatch(n)) {
        events.push_back({EventKind::kDirectoryBack, n});
      }
    }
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
    for (;;) {
      ssize_t n = read(inotify_, buffer, sizeof buffer);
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
          continue;
        }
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
  int signals_ = -1;
  std::vector<Node> nodes_;
  std::vector<Display> displays_;  // by node
  std::vector<WatchEvent> queued_;
};

}  // namespace

std::unique_ptr<EventSource> MakeEventSource(std::chrono::milliseconds retry) {
  return std::make_unique<InotifyEventSource>(retry);
}

}  // namespace vexlor::watch
