// The service itself, free of platform calls: it turns what the event
// source reports into builds, answers each request with the ready flag once
// its build has ended, and logs one line per build. Whatever a node folder
// holds, a failure while serving one node is that node's FAILED answer and
// a log line; the other nodes, and that node's next caller, are served.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"
#include "dos/host_folder.h"
#include "watch/build_queue.h"
#include "watch/child_runner.h"
#include "watch/event_source.h"
#include "watch/handshake_files.h"
#include "watch/served_node.h"
#include "watch/view_builds.h"

namespace vexlor::watch {

struct ServiceTimes {
  using Clock = std::chrono::steady_clock;
  // The runner's limit: temporary files of our naming older than this are
  // left by a build that was stopped.
  std::chrono::milliseconds buildLimit = kBuildLimit;
  // A request still unanswered this long after it came is answered FAILED.
  std::chrono::milliseconds answerLimit = kAnswerLimit;
  // How long running builds may go on once the service is told to stop.
  std::chrono::milliseconds stopGrace{500};
  std::function<Clock::time_point()> now = Clock::now;
};

class Service {
 public:
  Service(std::vector<ServedNode> nodes, ChildRunner& runner, dos::FileSystem& fs,
          dos::EnvLookup env, std::ostream& log, ServiceTimes times = {});

  // Watches every node, then takes the requests already waiting, and those
  // taken before a stop and never answered, and notes each node
  // information file as it stands (only a change rebuilds).
  void Begin(EventSource& source);
  void Handle(const WatchEvent& event);
  void HandleOutcome(const BuildOutcome& outcome);
  // Starts every build the queue allows now (none once stopping).
  void StartBuilds();
  // Answers FAILED the requests that have waited too long.
  void CheckTimes();
  // Logs what a stop leaves unanswered, for the next start to answer.
  void End();

  bool Stopping() const { return stopping_; }
  // Stopping, and no build left running or the grace for them over.
  bool Done() const;
  // Whether a caller waits for an answer at some node.
  bool Owing() const;

 private:
  using Clock = ServiceTimes::Clock;
  struct MenuFile {
    std::string name;      // as the log shows it, e.g. MSG20.BBS
    std::string hostPath;
    std::optional<dos::FileStamp> before;
  };
  // A caller's request that a build is to answer: when it came, how old
  // it was when taken (its file's time: one older than DOS's wait was made
  // while the service was not running), and why the build answers nobody
  // where the answer was given otherwise. A node has one for its pending
  // build and one for its running build; starting a build moves the first
  // into the second, whole.
  struct Answer {
    std::optional<Clock::time_point> requestAt;  // none: no request waits for this build
    std::chrono::nanoseconds requestAge{};
    std::string answeredElsewhere;
  };
  struct NodeRun {
    std::optional<std::string> nodeFile;  // QUAREL.SYS as last seen
    bool usesHandshake = false;           // has sent a request
    Answer pending;
    Answer running;
    // The node directory as the newest request was taken from it: the
    // flag goes there, whatever its path names by then.
    std::optional<dos::HostFolder> folder;
    Clock::time_point buildStartedAt;
    std::string user = "?";
    std::string level = "?";
    std::vector<MenuFile> menus;
    bool oddRequestSaid = false;  // a VEXLOR.REQ that is no file, logged once
    bool oddFlagSaid = false;     // a flag that cannot be written, logged once
    bool directorySeen = false;   // the node directory was there once
    NodeView view;
    // The event source says when the live view's run ends: until then the
    // view is not looked at again.
    bool viewWatched = false;
    std::string menuFolder;      // the host folder the running build writes into
    bool building = false;
    bool linksStale = false;     // the display directory changed: the view's folder is looked at again
    std::string upkeepSaid;      // what last stood in the way of the view's upkeep, logged once
    // The request an answer given now is for: the pending build's, else the
    // running one's.
    const Answer& Owed() const { return pending.requestAt ? pending : running; }
  };

  void Log(std::string_view who, std::string_view text);
  void LogNode(size_t node, std::string_view text) { Log(nodes_[node].label, text); }
  // Runs `action` for `node`; a failure is logged, and a request the node
  // owes is answered FAILED unless a build of it is running.
  template <typename Action>
  void ForNode(size_t node, std::string_view doing, Action action);

  std::optional<dos::HostFolder> OpenNodeFolder(size_t node);
  void TakeRequest(size_t node, bool starting);
  void CheckNodeFile(size_t node);
  std::optional<std::string> ReadNodeFile(size_t node);
  void NoteCaller(size_t node);
  void StartBuild(size_t node);
  // Brings the links of a live view up to date (never while its build runs).
  void KeepLinks(size_t node);
  // Whether the node's emulator runs in a view now; a change is logged, and
  // the node's builds go into the folder that says from its next build on.
  bool LookAtView(size_t node);
  // The same, unless the node's view is live and watched for its end.
  void LookAtViewUnlessKnown(size_t node);
  // The host folder the node's builds write into now.
  std::string BuildFolder(size_t node) const;
  // Warns, once until a view there starts or ends, where the node builds
  // into a display directory that another node with no live view shares.
  void WarnOfSharing(size_t node);
  std::string MissingFolderHint(size_t node) const;
  // Writes the flag of `node`; returns a line saying why it could not.
  std::string WriteFlag(size_t node, bool built);
  // The answer owed is given: the taken request goes.
  void Answered(size_t node);
  void AnswerNow(size_t node, std::string_view why);
  std::string WrittenMenus(const NodeRun& run, bool built, bool& made) const;
  bool RemoveStaleTemporaries(const std::string& hostFolder, std::string_view who);
  bool RemoveStaleTemporaries(const dos::HostFolder& folder, std::string_view who);

  std::vector<ServedNode> nodes_;
  std::vector<NodeRun> runs_;
  std::vector<std::vector<size_t>> sharers_;  // by node: the others of its display directory
  BuildQueue queue_;
  ChildRunner& runner_;
  dos::FileSystem& fs_;
  dos::EnvLookup env_;
  std::ostream& log_;
  ServiceTimes times_;
  EventSource* source_ = nullptr;  // from Begin on
  // Display directories that may hold what a stopped build left.
  std::map<std::string, bool> mayHoldStale_;
  // Display directories whose sharing was warned of since their nodes' views
  // last changed.
  std::map<std::string, bool> sharingSaid_;
  bool stopping_ = false;
  Clock::time_point stopBy_{};
};

// Runs the service until it is told to stop and its builds have ended (or
// the stop's grace is over: the runner stops the rest when it goes).
// `watching` is called once every node is watched and its node information
// file read, so that whatever is written after it is seen as a change.
void Serve(Service& service, EventSource& source, ChildRunner& runner,
           const std::function<void()>& watching = {});

}  // namespace vexlor::watch
