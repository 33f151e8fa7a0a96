#include "watch/event_source.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dos/text_win32.h"
#include "watch/handshake_files.h"
#include "watch/child_runner_win32.h"

namespace vexlor::watch {
namespace {

// Names and writes: a node directory's requests, and a display directory's
// files for a drive view, whose copies follow their changes.
constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

HANDLE StopEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnControl(DWORD) {
  SetEvent(StopEvent());
  return TRUE;
}

class Win32EventSource : public EventSource {
 public:
  explicit Win32EventSource(std::chrono::milliseconds retry) : retry_(retry) {
    if (!StopEvent() || !ChildEndedEvent() || !SetConsoleCtrlHandler(OnControl, TRUE)) {
      throw std::runtime_error("cannot take the console's stop requests: " + dos::SystemMessage(GetLastError()));
    }
  }
  ~Win32EventSource() override {
    for (auto& node : nodes_) {
      Unwatch(*node);
      if (node->overlapped.hEvent) CloseHandle(node->overlapped.hEvent);
    }
    for (auto& display : displays_) {
      Unwatch(*display);
      if (display->overlapped.hEvent) CloseHandle(display->overlapped.hEvent);
    }
    SetConsoleCtrlHandler(OnControl, FALSE);
  }

  void AddNode(size_t node, const std::string& directory) override {
    // The handles waited on: stop, builds, one per node and display directory.
    if (node + 2 + displays_.size() >= MAXIMUM_WAIT_OBJECTS) throw std::runtime_error("too many nodes for one service");
    while (nodes_.size() <= node) nodes_.push_back(std::make_unique<Node>());
    Node& n = *nodes_[node];
    n.directory = directory;
    n.known = true;
    if (!n.overlapped.hEvent) n.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!TryWatch(n)) queued_.push_back({EventKind::kDirectoryGone, node});
  }

  // Nodes that share a display directory share its watch; one not there
  // is watched once it appears, and reported changed then.
  void AddDisplay(size_t node, const std::string& directory) override {
    for (auto& display : displays_) {
      if (display->directory == directory) {
        display->nodes.push_back(node);
        return;
      }
    }
    if (nodes_.size() + 3 + displays_.size() > MAXIMUM_WAIT_OBJECTS) {
      throw std::runtime_error("too many nodes for one service");
    }
    displays_.push_back(std::make_unique<Display>());
    Display& d = *displays_.back();
    d.directory = directory;
    d.nodes.push_back(node);
    d.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TryWatch(d);
  }

  std::vector<WatchEvent> Wait(std::chrono::milliseconds timeout) override {
    std::vector<WatchEvent> events = std::exchange(queued_, {});
    RetryGone(events);
    RetryDisplays(events);
    if (!events.empty()) return events;
    if (AnyGone() || AnyDisplayUnwatched()) timeout = std::min(timeout, retry_);
    std::vector<HANDLE> handles{StopEvent(), ChildEndedEvent()};
    std::vector<size_t> watched;
    for (size_t k = 0; k < nodes_.size(); ++k) {
      if (nodes_[k]->known && nodes_[k]->directoryHandle != INVALID_HANDLE_VALUE) {
        handles.push_back(nodes_[k]->overlapped.hEvent);
        watched.push_back(k);
      }
    }
    std::vector<Display*> displaysWatched;
    for (auto& d : displays_) {
      if (d->directoryHandle != INVALID_HANDLE_VALUE) {
        handles.push_back(d->overlapped.hEvent);
        displaysWatched.push_back(d.get());
      }
    }
    DWORD ready = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                         static_cast<DWORD>(timeout.count()));
    if (ready == WAIT_TIMEOUT) {
      CheckStillThere(events);
      return events;
    }
    if (ready == WAIT_FAILED) throw std::runtime_error("waiting: " + dos::SystemMessage(GetLastError()));
    // Whatever else is ready is taken too, so no node waits behind another.
    if (WaitForSingleObject(StopEvent(), 0) == WAIT_OBJECT_0) {
      ResetEvent(StopEvent());
      events.push_back({EventKind::kStop, 0});
    }
    if (WaitForSingleObject(ChildEndedEvent(), 0) == WAIT_OBJECT_0 || ready == WAIT_OBJECT_0 + 1) {
      events.push_back({EventKind::kChildEnded, 0});
    }
    for (size_t k : watched) {
      if (WaitForSingleObject(nodes_[k]->overlapped.hEvent, 0) == WAIT_OBJECT_0) ReadChanges(k, events);
    }
    for (Display* d : displaysWatched) {
      if (WaitForSingleObject(d->overlapped.hEvent, 0) == WAIT_OBJECT_0) ReadDisplayChanges(*d, events);
    }
    CheckStillThere(events);
    return events;
  }

 private:
  struct Watched {
    std::string directory;
    HANDLE directoryHandle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[64 * 1024];
  };
  struct Node : Watched {
    bool known = false;
  };
  struct Display : Watched {
    std::vector<size_t> nodes;  // whose display directory it is
  };

  static bool Listen(Watched& node) {
    ResetEvent(node.overlapped.hEvent);
    return ReadDirectoryChangesW(node.directoryHandle, node.buffer, sizeof node.buffer, FALSE, kWatchFilter,
                                 nullptr, &node.overlapped, nullptr);
  }

  static bool TryWatch(Watched& node) {
    HANDLE h = CreateFileW(dos::Widen(node.directory).c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    node.directoryHandle = h;
    if (!Listen(node)) {
      Unwatch(node);
      return false;
    }
    return true;
  }

  static void Unwatch(Watched& node) {
    if (node.directoryHandle == INVALID_HANDLE_VALUE) return;
    CancelIoEx(node.directoryHandle, &node.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(node.directoryHandle, &node.overlapped, &ignored, TRUE);
    CloseHandle(node.directoryHandle);
    node.directoryHandle = INVALID_HANDLE_VALUE;
  }

  bool AnyGone() const {
    return std::any_of(nodes_.begin(), nodes_.end(),
                       [](const auto& n) { return n->known && n->directoryHandle == INVALID_HANDLE_VALUE; });
  }

  void RetryGone(std::vector<WatchEvent>& events) {
    for (size_t k = 0; k < nodes_.size(); ++k) {
      if (nodes_[k]->known && nodes_[k]->directoryHandle == INVALID_HANDLE_VALUE && TryWatch(*nodes_[k])) {
        events.push_back({EventKind::kDirectoryBack, k});
      }
    }
  }

  bool AnyDisplayUnwatched() const {
    return std::any_of(displays_.begin(), displays_.end(),
                       [](const auto& d) { return d->directoryHandle == INVALID_HANDLE_VALUE; });
  }

  // A display directory watched again may have changed while it was not.
  void RetryDisplays(std::vector<WatchEvent>& events) {
    for (auto& d : displays_) {
      if (d->directoryHandle == INVALID_HANDLE_VALUE && TryWatch(*d)) DisplayChanged(*d, events);
    }
  }

  static void DisplayChanged(const Display& d, std::vector<WatchEvent>& events) {
    for (size_t node : d.nodes) events.push_back({EventKind::kDisplayChanged, node});
  }

  // Whatever changed in a display directory, or a buffer run over, says
  // "look again"; a folder that went is watched for again.
  void ReadDisplayChanges(Display& d, std::vector<WatchEvent>& events) {
    DWORD bytes = 0;
    bool read = GetOverlappedResult(d.directoryHandle, &d.overlapped, &bytes, FALSE);
    DisplayChanged(d, events);
    if (!read || !Listen(d)) Unwatch(d);
  }

  // A folder removed while watched may send nothing, or only changes of its
  // own: the path is checked after every wait.
  void CheckStillThere(std::vector<WatchEvent>& events) {
    for (size_t k = 0; k < nodes_.size(); ++k) {
      Node& node = *nodes_[k];
      if (!node.known || node.directoryHandle == INVALID_HANDLE_VALUE) continue;
      // A folder removed while our handle holds it waits for the handle to
      // close before it goes: it shows as delete-pending until then.
      FILE_STANDARD_INFO standard{};
      bool pending = GetFileInformationByHandleEx(node.directoryHandle, FileStandardInfo, &standard, sizeof standard) &&
                     standard.DeletePending;
      DWORD attributes = GetFileAttributesW(dos::Widen(node.directory).c_str());
      if (!pending && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      Unwatch(node);
      events.push_back({EventKind::kDirectoryGone, k});
    }
  }

  void ReadChanges(size_t k, std::vector<WatchEvent>& events) {
    Node& node = *nodes_[k];
    DWORD bytes = 0;
    if (!GetOverlappedResult(node.directoryHandle, &node.overlapped, &bytes, FALSE)) {
      Unwatch(node);  // the folder went away, or can no longer be read
      events.push_back({EventKind::kDirectoryGone, k});
      return;
    }
    if (bytes == 0) {
      // More changed than the buffer held: the node looks again.
      events.push_back({EventKind::kRequest, k});
      events.push_back({EventKind::kNodeFileClosed, k});
    }
    for (size_t at = 0; bytes > 0 && at < bytes;) {
      auto* change = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(node.buffer + at);
      std::string name = dos::Narrow(std::wstring_view(change->FileName, change->FileNameLength / sizeof(wchar_t)));
      bool written = change->Action != FILE_ACTION_REMOVED && change->Action != FILE_ACTION_RENAMED_OLD_NAME;
      if (written && SameNameCaseBlind(name, kRequestName)) events.push_back({EventKind::kRequest, k});
      if (written && SameNameCaseBlind(name, kNodeFileName)) events.push_back({EventKind::kNodeFileClosed, k});
      if (change->NextEntryOffset == 0) break;
      at += change->NextEntryOffset;
    }
    if (!Listen(node)) {
      Unwatch(node);
      events.push_back({EventKind::kDirectoryGone, k});
    }
  }

  std::chrono::milliseconds retry_;
  // Each node and display stays where it is: its pending read writes into it.
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<Display>> displays_;
  std::vector<WatchEvent> queued_;
};

}  // namespace

std::unique_ptr<EventSource> MakeEventSource(std::chrono::milliseconds retry) {
  return std::make_unique<Win32EventSource>(retry);
}

}  // namespace vexlor::watch
