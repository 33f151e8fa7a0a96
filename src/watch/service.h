// The service itself, free of platform calls: it turns what the event
// source reports into builds, answers each request with the ready flag once
// its build has ended, and logs one line per build.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dos/file_system.h"
#include "watch/build_queue.h"
#include "watch/child_runner.h"
#include "watch/event_source.h"
#include "watch/served_node.h"
#include "watch/view_builds.h"

namespace vexlor::watch {

class Service {
 public:
  Service(std::vector<ServedNode> nodes, ChildRunner& runner, dos::FileSystem& fs,
          dos::EnvLookup env, std::ostream& log);

  // Watches every node, then takes the requests already waiting and notes
  // each node information file as it stands (only a change rebuilds).
  void Begin(EventSource& source);
  void Handle(const WatchEvent& event);
  void HandleOutcome(const BuildOutcome& outcome);
  // Starts every build the queue allows now (none once stopping).
  void StartBuilds();

  bool Stopping() const { return stopping_; }
  // Stopping, and no build left running.
  bool Done() const { return stopping_ && runner_.Running() == 0; }

 private:
  using Clock = std::chrono::steady_clock;
  struct MenuFile {
    std::string name;      // as the log shows it, e.g. MSG20.BBS
    std::string hostPath;
    std::optional<std::filesystem::file_time_type> writtenBefore;
  };
  struct NodeRun {
    std::optional<std::string> nodeFile;  // QUAREL.SYS as last seen
    bool usesHandshake = false;           // has sent a request
    // When DOS wrote the request (the file's time), on the file clock.
    std::optional<std::filesystem::file_time_type> pendingRequestAt;
    std::optional<std::filesystem::file_time_type> runningRequestAt;
    // How old the request was when it was taken: one older than DOS's wait
    // was left while the service was not running.
    std::chrono::nanoseconds pendingRequestAge{};
    std::chrono::nanoseconds runningRequestAge{};
    bool directorySeen = false;  // the node directory was there once
    Clock::time_point buildStartedAt;
    std::string user = "?";
    std::string level = "?";
    std::vector<MenuFile> menus;
    NodeView view;
    bool building = false;
    bool linksStale = false;  // the display directory changed: the view's links are looked at
  };

  void TakeRequest(size_t node);
  void CheckNodeFile(size_t node);
  std::optional<std::string> ReadNodeFile(size_t node);
  void NoteCaller(size_t node);
  void WriteFlag(size_t node, bool built);
  void KeepLinks(size_t node);
  bool RefreshViewOf(size_t node);
  std::string WrittenMenus(NodeRun& run, bool built);

  std::vector<ServedNode> nodes_;
  std::vector<NodeRun> runs_;
  BuildQueue queue_;
  ChildRunner& runner_;
  dos::FileSystem& fs_;
  dos::EnvLookup env_;
  std::ostream& log_;
  bool stopping_ = false;
};

// Runs the service until it is told to stop and its builds have ended.
// `watching` is called once every node is watched and its node information
// file read, so that whatever is written after it is seen as a change.
void Serve(Service& service, EventSource& source, ChildRunner& runner,
           const std::function<void()>& watching = {});

}  // namespace vexlor::watch
