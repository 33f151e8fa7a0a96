// Where the service learns what happened: the handshake files and the node
// information file of each node, a request to stop, the end of a build.
// One implementation per platform; tests script their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vexlor::watch {

enum class EventKind {
  kRequest,        // the request file of a node was written or may be there
  kNodeFileClosed, // the node information file was written and closed
  kDirectoryGone,  // a node directory vanished; it is watched for again
  kDirectoryBack,  // a node directory is watched (again) after being gone
  kStop,           // SIGTERM, SIGINT or SIGHUP (or the platform's like)
  kChildEnded,     // some child process ended: reap the builds
  kDisplayChanged, // a name came or went in the display directory of a node
                   // (on Windows, or a file there was written)
  // The system refuses a watch of a node's node or display directory that
  // is there (a limit reached, say): `detail` says why and what raises the
  // limit. It is tried again until granted, and then reported as
  // kDirectoryBack or kDisplayChanged.
  kNodeWatchRefused,
  kDisplayWatchRefused,
  // The lock file of a node's view, watched by AddView, was let go by the
  // run that held it, or moved or removed: the view is looked at again.
  kViewChanged,
};

struct WatchEvent {
  EventKind kind;
  size_t node = 0;          // for the node kinds
  std::string detail = {};  // for a refused watch
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Watches host directory `directory` for node `node`. A directory missing
  // now is watched once it appears, and reported by kDirectoryBack.
  virtual void AddNode(size_t node, const std::string& directory) = 0;
  // Watches the display directory of node `node` for names that come and
  // go, reported by kDisplayChanged (a node's view holds an entry for each);
  // on Windows for files written too (a drive view's copies follow them).
  // A directory not there is watched once it appears, and reported changed
  // then.
  virtual void AddDisplay(size_t node, const std::string& directory) {
    (void)node;
    (void)directory;
  }
  // Watches the lock file `marker` of node `node`'s view (see view_folder.h)
  // for the end of the `vexwatch --run` that holds it, reported by
  // kViewChanged, as is the file moved or removed (then no longer watched).
  // Returns whether it is watched: where not, the service looks at the view
  // before each build.
  virtual bool AddView(size_t node, const std::string& marker) {
    (void)node;
    (void)marker;
    return false;
  }
  // Waits until something happens or `timeout` passes and returns what
  // happened (possibly nothing). Events of one file may come merged or
  // repeated: they say "look again", never "this many times".
  virtual std::vector<WatchEvent> Wait(std::chrono::milliseconds timeout) = 0;
};

// This platform's event source: inotify for every node directory and a
// signalfd for the stop signals and the end of child processes on Linux
// (event_source_linux.cc); ReadDirectoryChangesW, the console's control
// handler and the child runner's event on Windows (event_source_win32.cc).
// From then on the requests to stop arrive through it: SIGTERM, SIGINT and
// SIGHUP, and SIGCHLD, are blocked for the process on Linux; Ctrl-C,
// Ctrl-Break, closing the console, logging off and shutting down are taken
// on Windows. `retry` is how often a vanished node directory is looked for
// again (and on Linux a watch the system refused asked for again), and on
// Linux at least how often a watched one is checked to be still the folder
// its path names.
std::unique_ptr<EventSource> MakeEventSource(std::chrono::milliseconds retry = std::chrono::milliseconds(500));

}  // namespace vexlor::watch
