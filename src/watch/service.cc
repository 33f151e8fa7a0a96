#include "watch/service.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "dos/error.h"
#include "dos/number_text.h"
#include "layout/menu_names.h"
#include "layout/node_lines.h"
#include "watch/display_sharing.h"
#include "watch/dos_files.h"
#include "watch/service_log.h"

namespace vexlor::watch {
namespace {

using namespace service_log;

// The folder each node's builds write into, by which they wait for one
// another: a drive view's is its own.
std::vector<std::string> DisplayKeys(const std::vector<ServedNode>& nodes) {
  std::vector<std::string> keys;
  for (const ServedNode& n : nodes) {
    keys.push_back(n.driveView ? ViewPathsFor(n.configHostPath).menus : n.hostDisplayDirectory);
  }
  return keys;
}

// How long ago a file of `folder` was last written, by its own time.
std::chrono::nanoseconds AgeOf(const dos::HostFolder& folder, const std::string& name) {
  std::optional<dos::FileStamp> stamp = folder.Stamp(name);
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::system_clock::now().time_since_epoch()).count();
  if (!stamp || stamp->writeTime > now) return {};
  return std::chrono::nanoseconds(now - stamp->writeTime);
}

std::string NumberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

Service::Service(std::vector<ServedNode> nodes, ChildRunner& runner, dos::FileSystem& fs, dos::EnvLookup env,
                 std::ostream& log, ServiceTimes times)
    : nodes_(std::move(nodes)),
      runs_(nodes_.size()),
      queue_(DisplayKeys(nodes_)),
      runner_(runner),
      fs_(fs),
      env_(std::move(env)),
      log_(log),
      times_(std::move(times)) {
  for (const ServedNode& n : nodes_) mayHoldStale_[n.hostDisplayDirectory] = true;
  for (size_t n = 0; n < nodes_.size(); ++n) runs_[n].view = NodeViewFor(nodes_[n]);
  sharers_.resize(nodes_.size());
  for (size_t n = 0; n < nodes_.size(); ++n) {
    for (size_t m = 0; m < nodes_.size(); ++m) {
      if (m != n && nodes_[m].hostDisplayDirectory == nodes_[n].hostDisplayDirectory) sharers_[n].push_back(m);
    }
  }
}

// One event, one line, written whole.
void Service::Log(std::string_view who, std::string_view text) { log_ << LogLine(who, text) << std::flush; }

template <typename Action>
void Service::ForNode(size_t node, std::string_view doing, Action action) {
  try {
    action();
  } catch (const std::exception& e) {
    LogNode(node, WhileDoing(doing, Why(e)));
    if (queue_.Owes(node) && !queue_.Running(node)) AnswerNow(node, "");
  }
}

void Service::Begin(EventSource& source) {
  source_ = &source;
  for (size_t n = 0; n < nodes_.size(); ++n) {
    std::error_code ec;
    runs_[n].directorySeen = std::filesystem::is_directory(nodes_[n].hostNodeDirectory, ec);
    source.AddNode(n, nodes_[n].hostNodeDirectory);
  }
  // A view holds what the display directory holds: its names are watched,
  // and with a drive view its files' changes (where they are not seen
  // through a link).
  for (size_t n = 0; n < nodes_.size(); ++n) {
    if (ViewsSupported() || nodes_[n].driveView) source.AddDisplay(n, nodes_[n].hostDisplayDirectory);
    runs_[n].linksStale = true;
  }
  // What a service or a build stopped mid-write left behind.
  for (auto& [folder, stale] : mayHoldStale_) {
    try {
      stale = RemoveStaleTemporaries(folder, "vexwatch");
    } catch (const dos::DosError&) {
      // A display directory not there yet: its first build says so.
    }
  }
  // Watching comes first, so that nothing written from now on is missed.
  for (size_t n = 0; n < nodes_.size(); ++n) {
    ForNode(n, kReadingNodeFile, [&] { runs_[n].nodeFile = ReadNodeFile(n); });
    ForNode(n, kLookingForRequest, [&] {
      if (std::optional<dos::HostFolder> folder = OpenNodeFolder(n)) {
        std::vector<std::string> removed =
            folder->RemoveStaleTemporaries(std::chrono::system_clock::now() - times_.buildLimit);
        if (!removed.empty()) LogNode(n, RemovedAfterStoppedService(folder->hostPath(), removed));
      }
      TakeRequest(n, true);
    });
  }
}

void Service::Handle(const WatchEvent& event) {
  size_t node = event.node;
  switch (event.kind) {
    case EventKind::kRequest:
      ForNode(node, kTakingRequest, [&] { TakeRequest(node, false); });
      break;
    case EventKind::kNodeFileClosed:
      ForNode(node, kReadingNodeFile, [&] { CheckNodeFile(node); });
      break;
    case EventKind::kDirectoryGone:
      LogNode(node, runs_[node].directorySeen ? NodeDirectoryGone(nodes_[node])
                                              : NodeDirectoryMissing(nodes_[node], MissingFolderHint(node)));
      break;
    case EventKind::kDisplayChanged:
      runs_[node].linksStale = true;
      break;
    case EventKind::kViewChanged:
      LookAtView(node);
      break;
    // Said as what it is: the folder is there, and its logons are answered
    // once the watch is granted (the event source asks again).
    case EventKind::kNodeWatchRefused:
      LogNode(node, NodeDirectoryRefused(nodes_[node], event.detail));
      break;
    case EventKind::kDisplayWatchRefused:
      LogNode(node, DisplayDirectoryRefused(nodes_[node], event.detail));
      break;
    case EventKind::kDirectoryBack:
      runs_[node].directorySeen = true;
      LogNode(node, WatchingNodeDirectory(nodes_[node]));
      ForNode(node, kReadingNodeFile, [&] { CheckNodeFile(node); });
      ForNode(node, kTakingRequest, [&] { TakeRequest(node, false); });
      break;
    case EventKind::kStop:
      if (!stopping_) {
        stopping_ = true;
        stopBy_ = times_.now() + times_.stopGrace;
        queue_.DropPending();
        Log("vexwatch", service_log::Stopping(runner_.Running() ? std::optional(times_.stopGrace) : std::nullopt));
      }
      break;
    case EventKind::kChildEnded:
      break;
  }
}

// A request is taken by renaming its file: the next logon then creates it
// anew, which the emulator does with a single write, where rewriting an
// existing file gives several closes that would read as more requests. The
// taken name stays until the request is answered, so a service stopped in
// between answers it when it starts again. Only a regular file is a
// request: a folder or anything else of that name is left as it is.
void Service::TakeRequest(size_t node, bool starting) {
  if (stopping_) return;
  NodeRun& run = runs_[node];
  std::optional<dos::HostFolder> opened = OpenNodeFolder(node);
  if (!opened) return;
  dos::HostFolder& folder = *opened;
  dos::EntryKind kind = dos::EntryKind::kNone;
  std::string request = FindEntry(folder, kRequestName, &kind);
  const std::string taken(kTakenName);
  bool asked = false;
  if (!request.empty() && kind != dos::EntryKind::kFile) {
    if (!run.oddRequestSaid) LogNode(node, NotARequest(folder.PathOf(request), kind));
    run.oddRequestSaid = true;
  } else if (!request.empty()) {
    run.oddRequestSaid = false;
    try {
      folder.Rename(request, taken);
    } catch (const dos::DosError& e) {
      // Still answered, but a request that cannot be kept is not answered
      // after a restart, and one left behind is taken again at the next look.
      LogNode(node, CannotKeepRequest(Why(e)));
      folder.Remove(request);
    }
    asked = true;
  } else {
    run.oddRequestSaid = false;
  }
  if (starting && folder.Kind(taken) == dos::EntryKind::kFile) {
    if (!asked) LogNode(node, RequestTakenBeforeStop());
    asked = true;
  }
  if (!asked) return;
  run.folder = std::move(folder);
  run.usesHandshake = true;
  if (queue_.Running(node) && run.running.requestAt) {
    run.running.requestAt.reset();
    run.running.answeredElsewhere = AnsweredByNextBuild();
  }
  if (!run.pending.requestAt) {
    run.pending.requestAt = times_.now();
    run.pending.requestAge = AgeOf(*run.folder, taken);
  }
  run.pending.answeredElsewhere.clear();
  if (!queue_.Pending(node)) LookAtViewUnlessKnown(node);
  queue_.Ask(node, true);
}

// The node directory as its path names it now; none while it is missing,
// which the event source reports on its own.
std::optional<dos::HostFolder> Service::OpenNodeFolder(size_t node) {
  try {
    return dos::HostFolder(nodes_[node].hostNodeDirectory);
  } catch (const dos::DosError& e) {
    if (e.code() == dos::kPathNotFound) return std::nullopt;
    throw;
  }
}

// Without the handshake, a node information file closed with new contents
// is a new caller. A node that has sent a request is served by its requests
// alone: its host waits for the flag, and a second build would only delay
// it; its file is not even read (a host may close it once a line, and the
// build reads it in any case).
// A file of fewer than 20 lines is still being written (a DOS batch appends
// a line at a time, each a close of its own): the last close completes it.
void Service::CheckNodeFile(size_t node) {
  NodeRun& run = runs_[node];
  if (run.usesHandshake) return;
  std::optional<std::string> now = ReadNodeFile(node);
  if (!now || now == run.nodeFile) return;
  if (layout::SplitNodeLines(*now, layout::kNodeInfoLines).size() <
      static_cast<size_t>(layout::kNodeInfoLines)) {
    return;
  }
  run.nodeFile = now;
  if (!queue_.Pending(node)) LookAtViewUnlessKnown(node);
  queue_.Ask(node, false);
}

// Opened as the builder opens it: never waiting, and only a regular file.
std::optional<std::string> Service::ReadNodeFile(size_t node) {
  try {
    // The file is a few hundred bytes; only its start is compared, so a
    // runaway one costs no memory.
    constexpr int64_t kLargestRead = 1 << 20;
    auto file = fs_.OpenText(nodes_[node].nodeInformationPath);
    int64_t size = std::min(file->Size(), kLargestRead);
    std::string bytes(static_cast<size_t>(size), '\0');
    file->ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  } catch (const dos::DosError&) {
    return std::nullopt;
  }
}

// Who is built for, for the log, and the menus as they stand before the
// build. Whatever the node file holds, the build still runs: the builder
// refuses what is wrong and says why.
void Service::NoteCaller(size_t node) {
  NodeRun& run = runs_[node];
  run.user = "?";
  run.level = "?";
  run.menus.clear();
  std::optional<std::string> bytes = ReadNodeFile(node);
  if (!bytes) return;
  std::vector<std::string> lines = layout::SplitNodeLines(*bytes, layout::kNodeInfoLines);
  if (!lines.empty()) run.user = NumberText(dos::ReadNumber(lines[0]));
  if (lines.size() < 4) return;
  run.level = lines[3];
  for (const char* prefix : {"\\MSG", "\\DIRS"}) {
    try {
      std::string menu = layout::MenuFilePath(nodes_[node].displayDirectory, prefix, lines[3]);
      MenuFile file;
      file.name = menu.substr(menu.find_last_of("\\/") + 1);
      // A view's menus are in its own folder, a host folder.
      file.hostPath = run.view.Own() ? MenuFolder(run.view, nodes_[node]) + kHostSeparator + file.name
                                     : dos::ResolveDosPath(menu, env_).hostPath;
      file.before = dos::StampAt(file.hostPath);
      run.menus.push_back(file);
    } catch (const dos::DosError&) {
      // A level text that names no file: the builder says so itself.
    }
  }
}

void Service::StartBuilds() {
  if (stopping_) return;
  for (size_t node : queue_.TakeStartable()) StartBuild(node);
  for (size_t node = 0; node < nodes_.size(); ++node) {
    if (runs_[node].linksStale && !runs_[node].building) KeepLinks(node);
  }
}

// Only between builds: the view's folder is never changed while a menu of
// the node is being put in place. What stands in the way is said once;
// a file held open is looked at again at the next turn.
void Service::KeepLinks(size_t node) {
  NodeRun& run = runs_[node];
  run.linksStale = false;
  LookAtViewUnlessKnown(node);
  ViewUpkeep upkeep = KeepViewFolder(run.view, nodes_[node]);
  if (!upkeep.error.empty() && upkeep.error != run.upkeepSaid) LogNode(node, upkeep.error);
  run.upkeepSaid = upkeep.error;
  run.linksStale = upkeep.retry;
}

bool Service::LookAtView(size_t node) {
  NodeRun& run = runs_[node];
  std::vector<std::string> said;
  bool wasLive = run.view.live;
  bool live = RefreshView(run.view, nodes_[node], said);
  for (const std::string& line : said) LogNode(node, line);
  if (live != wasLive) sharingSaid_[nodes_[node].hostDisplayDirectory] = false;
  // What changed in the display directory since the run made its links;
  // a drive view's links change form when a namespace's run starts or ends.
  if (live != wasLive && (live || run.view.drive)) run.linksStale = true;
  run.viewWatched = live && source_ && source_->AddView(node, run.view.paths.marker);
  queue_.WriteInto(node, BuildFolder(node));
  return live;
}

void Service::LookAtViewUnlessKnown(size_t node) {
  if (!runs_[node].view.live || !runs_[node].viewWatched) LookAtView(node);
}

void Service::WarnOfSharing(size_t node) {
  const std::string& display = nodes_[node].hostDisplayDirectory;
  if (runs_[node].view.Own() || sharingSaid_[display]) return;
  std::vector<size_t> without{node};
  for (size_t other : sharers_[node]) {
    LookAtViewUnlessKnown(other);
    if (!runs_[other].view.Own()) without.push_back(other);
  }
  if (without.size() < 2) return;
  std::sort(without.begin(), without.end());
  std::vector<const ServedNode*> group;
  for (size_t n : without) group.push_back(&nodes_[n]);
  sharingSaid_[display] = true;
  Log("vexwatch", SharingWarning(group, ViewsSupported()));
}

std::string Service::BuildFolder(size_t node) const { return MenuFolder(runs_[node].view, nodes_[node]); }

// Under systemd, PrivateTmp= gives the service a /tmp of its own: a board
// there is not the sysop's.
std::string Service::MissingFolderHint(size_t node) const {
  const std::string& host = nodes_[node].hostNodeDirectory;
  bool privateTmp = !env_("INVOCATION_ID").empty() && (host.rfind("/tmp/", 0) == 0 || host.rfind("/var/tmp/", 0) == 0);
  return privateTmp ? PrivateTmpHint() : "";
}

void Service::StartBuild(size_t node) {
  NodeRun& run = runs_[node];
  run.running = std::exchange(run.pending, Answer{});
  // A --run may start at any time, and end where its end is not watched.
  LookAtViewUnlessKnown(node);
  WarnOfSharing(node);
  try {
    NoteCaller(node);
  } catch (const std::exception&) {
    // Only the log's words are missing: the build reads the file itself.
  }
  // A view's build writes into the view's own folder, handed to it open.
  run.menuFolder = BuildFolder(node);
  const std::string& display = run.menuFolder;
  run.buildStartedAt = times_.now();
  try {
    run.building = true;
    BuildCommand build = BuildFor(run.view, nodes_[node]);
    if (mayHoldStale_.try_emplace(display, true).first->second) {
      try {
        mayHoldStale_[display] = build.handed ? RemoveStaleTemporaries(*build.handed, nodes_[node].label)
                                              : RemoveStaleTemporaries(display, nodes_[node].label);
      } catch (const dos::DosError&) {
        // The build itself says what is wrong with the folder.
      }
    }
    runner_.Start(node, build);
  } catch (const std::exception& e) {
    BuildOutcome failed;
    failed.node = node;
    failed.failure = CannotStartBuild(Why(e));
    HandleOutcome(failed);
  }
}

// Returns whether the folder still holds temporary files of ours, too young
// to be taken for left behind.
bool Service::RemoveStaleTemporaries(const std::string& hostFolder, std::string_view who) {
  return RemoveStaleTemporaries(dos::HostFolder(hostFolder), who);
}

bool Service::RemoveStaleTemporaries(const dos::HostFolder& folder, std::string_view who) {
  bool youngLeft = false;
  std::vector<std::string> removed =
      folder.RemoveStaleTemporaries(std::chrono::system_clock::now() - times_.buildLimit, &youngLeft);
  if (!removed.empty()) Log(who, RemovedAfterStoppedBuild(folder.hostPath(), removed));
  return youngLeft;
}

// Each menu is named as written when it is another file than before the
// build, and as unchanged when the builder left it as it was because its
// bytes were the same. `made` tells whether a menu is there that was no file
// before the build.
std::string Service::WrittenMenus(const NodeRun& run, bool built, bool& made) const {
  std::vector<std::string> written, unchanged;
  made = false;
  for (const MenuFile& menu : run.menus) {
    std::optional<dos::FileStamp> after = dos::StampAt(menu.hostPath);
    made = made || (after && !menu.before);
    if (after && after != menu.before) {
      written.push_back(menu.name);
    } else if (after && built) {
      unchanged.push_back(menu.name);
    }
  }
  return MenusWritten(written, unchanged);
}

void Service::HandleOutcome(const BuildOutcome& outcome) {
  size_t node = outcome.node;
  NodeRun& run = runs_[node];
  bool answers = queue_.Finish(node);
  run.building = false;
  bool built = outcome.status == 0;
  bool made = false;
  std::string menus = WrittenMenus(run, built, made);
  // A menu made anew hides the shared file of its name, whatever its case:
  // one replaced was a file of the node's own already.
  run.linksStale = run.view.Own() && (run.linksStale || made || run.menus.empty());
  // A build that did not end by itself may have left a temporary menu.
  if (outcome.status < 0) mayHoldStale_[run.menuFolder.empty() ? nodes_[node].hostDisplayDirectory : run.menuFolder] = true;
  BuildLine line;
  line.user = run.user;
  line.level = run.level;
  line.menus = menus;
  line.status = outcome.status;
  line.stoppedAfter = outcome.stoppedAfter;
  line.took = times_.now() - run.buildStartedAt;
  line.answers = answers;
  line.answeredElsewhere = run.running.answeredElsewhere;
  std::string flagError;
  if (answers) {
    flagError = WriteFlag(node, built);
    if (run.running.requestAt) {
      Clock::duration after = times_.now() - *run.running.requestAt;
      if (run.running.requestAge > std::chrono::seconds(kDefaultWaitSeconds)) {
        line.leftFor = run.running.requestAge + after;
      } else {
        line.afterRequest = after;
      }
    }
  }
  LogNode(node, BuildText(line));
  if (!flagError.empty()) LogNode(node, flagError);
  if (!outcome.failure.empty()) LogNode(node, outcome.failure);
  std::istringstream errors(outcome.errors);
  bool said = false;
  for (std::string text; std::getline(errors, text);) {
    if (!text.empty()) LogNode(node, text);
    said = said || !text.empty();
  }
  // A builder that explains nothing on standard error still printed the
  // line of its error trap last on its console.
  if (!said && outcome.status != 0) {
    std::string last = BuilderSaid(outcome.output);
    if (!last.empty()) LogNode(node, last);
  }
  run.running.requestAt.reset();
  if (answers && !queue_.Owes(node)) Answered(node);
}

// The flag is written whole, into the taken request or under a fresh name,
// and renamed in the folder the request was taken from: the wait program
// never sees it half-written, and nothing is written through a link, into
// a file of another name or into a folder swapped in since.
std::string Service::WriteFlag(size_t node, bool built) {
  NodeRun& run = runs_[node];
  try {
    if (!run.folder) run.folder.emplace(nodes_[node].hostNodeDirectory);
    const std::string taken(kTakenName), flag(kFlagName);
    std::string_view words = built ? kFlagBuilt : kFlagFailed;
    // The taken request becomes the flag where it is a file of its own: the
    // answer and its request's end in one rename, and no file made.
    if (!run.folder->RewriteAs(taken, flag, words)) run.folder->WriteWhole(flag, words);
    run.oddFlagSaid = false;
    return "";
  } catch (const dos::DosError& e) {
    if (std::exchange(run.oddFlagSaid, true)) return "";
    return CannotWriteFlag(Why(e));
  }
}

void Service::Answered(size_t node) {
  NodeRun& run = runs_[node];
  if (!run.folder) return;
  try {
    run.folder->Remove(std::string(kTakenName));
  } catch (const dos::DosError& e) {
    LogNode(node, CannotRemoveAnswered(Why(e)));
  }
  run.folder.reset();
}

void Service::AnswerNow(size_t node, std::string_view why) {
  NodeRun& run = runs_[node];
  const std::optional<Clock::time_point>& at = run.Owed().requestAt;
  std::string line = AnsweredFailed(at ? std::optional(times_.now() - *at) : std::nullopt, why);
  std::string flagError = WriteFlag(node, false);
  LogNode(node, line);
  if (!flagError.empty()) LogNode(node, flagError);
  if (run.pending.requestAt) {
    run.pending.answeredElsewhere = AnsweredAtLimit();
  } else if (queue_.Running(node)) {
    run.running.answeredElsewhere = AnsweredAtLimit();
  }
  queue_.DropAnswer(node);
  run.pending.requestAt.reset();
  run.running.requestAt.reset();
  Answered(node);
}

void Service::CheckTimes() {
  Clock::time_point now = times_.now();
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const std::optional<Clock::time_point>& at = runs_[n].Owed().requestAt;
    if (!at || !queue_.Owes(n) || now - *at < times_.answerLimit) continue;
    AnswerNow(n, NoMenusWithin(times_.answerLimit, queue_.Running(n), nodes_[n].displayDirectory));
  }
}

bool Service::Done() const { return stopping_ && (runner_.Running() == 0 || times_.now() >= stopBy_); }

bool Service::Owing() const {
  for (size_t n = 0; n < nodes_.size(); ++n) {
    if (queue_.Owes(n)) return true;
  }
  return false;
}

void Service::End() {
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const NodeRun& run = runs_[n];
    if (queue_.Running(n)) LogNode(n, BuildStoppedUnfinished());
    if (run.pending.requestAt || run.running.requestAt) LogNode(n, StoppedBeforeAnswer());
  }
}

void Serve(Service& service, EventSource& source, ChildRunner& runner, const std::function<void()>& watching) {
  service.Begin(source);
  if (watching) watching();
  while (!service.Done()) {
    service.StartBuilds();
    // Builds end with a wake-up of their own; the short wait while they
    // run or a caller waits only bounds how late a hung one, or a request
    // past its limit, is noticed.
    bool busy = runner.Running() != 0 || service.Owing() || service.Stopping();
    for (const WatchEvent& event : source.Wait(std::chrono::milliseconds(busy ? 100 : 1000))) service.Handle(event);
    for (const BuildOutcome& outcome : runner.Reap()) service.HandleOutcome(outcome);
    service.CheckTimes();
  }
  service.End();
}

}  // namespace vexlor::watch
