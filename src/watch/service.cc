#include "watch/service.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "dos/error.h"
#include "dos/number_text.h"
#include "dos/shown_text.h"
#include "layout/menu_names.h"
#include "layout/node_lines.h"
#include "watch/dos_files.h"

namespace vexlor::watch {
namespace {

std::vector<std::string> DisplayKeys(const std::vector<ServedNode>& nodes) {
  std::vector<std::string> keys;
  for (const ServedNode& n : nodes) keys.push_back(n.hostDisplayDirectory);
  return keys;
}

std::string Milliseconds(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// An age as a sysop reads it in a log.
std::string AgeText(std::chrono::nanoseconds age) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(age).count();
  if (s < 120) return std::to_string(s) + " s";
  if (s < 2 * 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

// How long ago a file was last written, by its own time.
std::chrono::nanoseconds AgeOf(const std::string& hostPath) {
  std::error_code ec;
  auto written = std::filesystem::last_write_time(hostPath, ec);
  auto now = std::filesystem::file_time_type::clock::now();
  if (ec || written > now) return {};
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - written);
}

std::string NumberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The last non-empty console line, without its CR.
std::string LastLine(const std::string& output) {
  std::string last;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\a')) line.pop_back();
    if (!line.empty()) last = line;
  }
  return last;
}

// A file failure as the log says it: the host file and the cause.
std::string Why(const dos::DosError& e) {
  std::string cause = dos::DescribeFailure(e);
  return e.hostPath().empty() ? cause : e.hostPath() + ": " + cause;
}

std::string KindWords(dos::EntryKind kind) {
  switch (kind) {
    case dos::EntryKind::kFolder: return "a folder";
    case dos::EntryKind::kLink: return "a link";
    default: return "no regular file";
  }
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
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
}

// One event, one line, written whole; control bytes from paths and files
// are shown escaped.
void Service::Log(std::string_view who, std::string_view text) {
  std::string line;
  dos::AppendShown(line, who);
  line += ": ";
  dos::AppendShown(line, text);
  line += '\n';
  log_ << line << std::flush;
}

template <typename Action>
void Service::ForNode(size_t node, std::string_view doing, Action action) {
  std::string why;
  try {
    action();
    return;
  } catch (const dos::DosError& e) {
    why = Why(e);
  } catch (const std::exception& e) {
    why = e.what();
  }
  LogNode(node, std::string(doing) + ": " + why);
  if (queue_.Owes(node) && !queue_.Running(node)) AnswerNow(node, "");
}

void Service::Begin(EventSource& source) {
  for (size_t n = 0; n < nodes_.size(); ++n) {
    std::error_code ec;
    runs_[n].directorySeen = std::filesystem::is_directory(nodes_[n].hostNodeDirectory, ec);
    source.AddNode(n, nodes_[n].hostNodeDirectory);
  }
  // A view links to what the display directory holds: its names are watched.
  for (size_t n = 0; n < nodes_.size(); ++n) {
    source.AddDisplay(n, nodes_[n].hostDisplayDirectory);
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
    ForNode(n, "reading the node information file", [&] { runs_[n].nodeFile = ReadNodeFile(n); });
    ForNode(n, "looking for a request", [&] {
      if (std::optional<dos::HostFolder> folder = OpenNodeFolder(n)) {
        std::vector<std::string> removed =
            folder->RemoveStaleTemporaries(std::chrono::system_clock::now() - times_.buildLimit);
        if (!removed.empty()) LogNode(n, "removed what a stopped service left in " + folder->hostPath() + ": " + Joined(removed));
      }
      TakeRequest(n, true);
    });
  }
}

void Service::Handle(const WatchEvent& event) {
  size_t node = event.node;
  switch (event.kind) {
    case EventKind::kRequest:
      ForNode(node, "taking the request", [&] { TakeRequest(node, false); });
      break;
    case EventKind::kNodeFileClosed:
      ForNode(node, "reading the node information file", [&] { CheckNodeFile(node); });
      break;
    case EventKind::kDirectoryGone:
      if (runs_[node].directorySeen) {
        LogNode(node, "node directory " + nodes_[node].nodeDirectory + " (" + nodes_[node].hostNodeDirectory +
                          ") is gone; watching for it to come back");
      } else {
        LogNode(node, "node directory " + nodes_[node].nodeDirectory + " (" + nodes_[node].hostNodeDirectory +
                          ") is missing: no such folder; " + MissingFolderHint(node) +
                          "if the record's node directory is mistyped, mend it with vexcfg; otherwise it is "
                          "watched once it appears");
      }
      break;
    case EventKind::kDisplayChanged:
      runs_[node].linksStale = true;
      break;
    // Said as what it is: the folder is there, and its logons are answered
    // once the watch is granted (the event source asks again).
    case EventKind::kNodeWatchRefused:
      LogNode(node, "node directory " + nodes_[node].nodeDirectory + " (" + nodes_[node].hostNodeDirectory +
                        ") is not watched, so its logons are not answered: " + event.detail +
                        "; asked for again until granted, and the node served then");
      break;
    case EventKind::kDisplayWatchRefused:
      LogNode(node, "display directory " + nodes_[node].displayDirectory + " (" +
                        nodes_[node].hostDisplayDirectory + ") is not watched: " + event.detail +
                        "; a view's links follow its new names once the watch is granted");
      break;
    case EventKind::kDirectoryBack:
      runs_[node].directorySeen = true;
      LogNode(node, "watching node directory " + nodes_[node].nodeDirectory + " (" + nodes_[node].hostNodeDirectory + ")");
      ForNode(node, "reading the node information file", [&] { CheckNodeFile(node); });
      ForNode(node, "taking the request", [&] { TakeRequest(node, false); });
      break;
    case EventKind::kStop:
      if (!stopping_) {
        stopping_ = true;
        stopBy_ = times_.now() + times_.stopGrace;
        queue_.DropPending();
        Log("vexwatch", std::string("stopping") +
                            (runner_.Running() ? " once the running builds end (at most " + SecondsText(times_.stopGrace) + ")"
                                               : ""));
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
  std::string request = FindEntry(folder, kRequestName);
  const std::string taken(kTakenName);
  bool asked = false;
  if (!request.empty() && folder.Kind(request) != dos::EntryKind::kFile) {
    if (!run.oddRequestSaid) {
      LogNode(node, folder.PathOf(request) + " is " + KindWords(folder.Kind(request)) +
                        ", not a request: left as it is, and no build made for it");
    }
    run.oddRequestSaid = true;
  } else if (!request.empty()) {
    run.oddRequestSaid = false;
    try {
      folder.Rename(request, taken);
    } catch (const dos::DosError& e) {
      // Still answered, but a request that cannot be kept is not answered
      // after a restart, and one left behind is taken again at the next look.
      LogNode(node, "cannot keep the request until it is answered: " + Why(e));
      folder.Remove(request);
    }
    asked = true;
  } else {
    run.oddRequestSaid = false;
  }
  if (starting && folder.Kind(taken) == dos::EntryKind::kFile) {
    if (!asked) LogNode(node, "a request taken before vexwatch stopped is answered now");
    asked = true;
  }
  if (!asked) return;
  run.folder = std::move(folder);
  run.usesHandshake = true;
  if (queue_.Running(node) && run.runningRequestAt) {
    run.runningRequestAt.reset();
    run.answeredElsewhere = "(a newer request is answered by the next build)";
  }
  if (!run.pendingRequestAt) {
    run.pendingRequestAt = times_.now();
    run.pendingRequestAge = AgeOf(run.folder->PathOf(taken));
  }
  run.pendingAnsweredElsewhere.clear();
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
// alone: its host waits for the flag, and a second build would only delay it.
// A file of fewer than 20 lines is still being written (a DOS batch appends
// a line at a time, each a close of its own): the last close completes it.
void Service::CheckNodeFile(size_t node) {
  NodeRun& run = runs_[node];
  std::optional<std::string> now = ReadNodeFile(node);
  if (!now || now == run.nodeFile) return;
  if (layout::SplitNodeLines(*now, layout::kNodeInfoLines).size() <
      static_cast<size_t>(layout::kNodeInfoLines)) {
    return;
  }
  run.nodeFile = now;
  if (!run.usesHandshake) queue_.Ask(node, false);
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
      std::string menu = layout::MenuFilePath(MenuFolder(run.view, nodes_[node]), prefix, lines[3]);
      MenuFile file;
      file.name = menu.substr(menu.find_last_of("\\/") + 1);
      file.hostPath = dos::ResolveDosPath(menu, env_).hostPath;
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

// Only between builds: a link is never changed while a menu of the node is
// being put in place.
void Service::KeepLinks(size_t node) {
  runs_[node].linksStale = false;
  if (!RefreshViewOf(node)) return;
  std::string error = KeepViewLinks(runs_[node].view, nodes_[node]);
  if (!error.empty()) LogNode(node, error);
}

bool Service::RefreshViewOf(size_t node) {
  std::vector<std::string> said;
  bool live = RefreshView(runs_[node].view, nodes_[node], said);
  for (const std::string& line : said) LogNode(node, line);
  return live;
}

// Under systemd, PrivateTmp= gives the service a /tmp of its own: a board
// there is not the sysop's.
std::string Service::MissingFolderHint(size_t node) const {
  const std::string& host = nodes_[node].hostNodeDirectory;
  bool privateTmp = !env_("INVOCATION_ID").empty() && (host.rfind("/tmp/", 0) == 0 || host.rfind("/var/tmp/", 0) == 0);
  return privateTmp ? "under systemd this service has a /tmp of its own (PrivateTmp=yes): keep the board elsewhere; "
                    : "";
}

void Service::StartBuild(size_t node) {
  NodeRun& run = runs_[node];
  run.runningRequestAt = std::exchange(run.pendingRequestAt, std::nullopt);
  run.answeredElsewhere = std::exchange(run.pendingAnsweredElsewhere, "");
  run.runningRequestAge = run.pendingRequestAge;
  // Whether the node's emulator runs in a view is looked at for every build:
  // a --run may start or end at any time.
  RefreshViewOf(node);
  try {
    NoteCaller(node);
  } catch (const std::exception&) {
    // Only the log's words are missing: the build reads the file itself.
  }
  // A view's build writes into the view's own folder, handed to it open.
  run.menuFolder = run.view.live ? run.view.paths.menus : nodes_[node].hostDisplayDirectory;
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
  } catch (const dos::DosError& e) {
    BuildOutcome failed;
    failed.node = node;
    failed.failure = "cannot start the build: " + Why(e);
    HandleOutcome(failed);
  } catch (const std::exception& e) {
    BuildOutcome failed;
    failed.node = node;
    failed.failure = std::string("cannot start the build: ") + e.what();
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
  if (!removed.empty()) Log(who, "removed what a stopped build left in " + folder.hostPath() + ": " + Joined(removed));
  return youngLeft;
}

// Each menu is named as written when it is another file than before the
// build, and as unchanged when the builder left it as it was because its
// bytes were the same.
std::string Service::WrittenMenus(const NodeRun& run, bool built) const {
  std::vector<std::string> written, unchanged;
  for (const MenuFile& menu : run.menus) {
    std::optional<dos::FileStamp> after = dos::StampAt(menu.hostPath);
    if (after && after != menu.before) {
      written.push_back(menu.name);
    } else if (after && built) {
      unchanged.push_back(menu.name);
    }
  }
  if (written.empty()) return unchanged.empty() ? "none" : "unchanged";
  return Joined(written) + (unchanged.empty() ? "" : ", " + Joined(unchanged) + " unchanged");
}

void Service::HandleOutcome(const BuildOutcome& outcome) {
  size_t node = outcome.node;
  NodeRun& run = runs_[node];
  bool answers = queue_.Finish(node);
  run.building = false;
  // The new menus hide the shared files of their names.
  run.linksStale = run.view.live;
  bool built = outcome.status == 0;
  // A build that did not end by itself may have left a temporary menu.
  if (outcome.status < 0) mayHoldStale_[run.menuFolder.empty() ? nodes_[node].hostDisplayDirectory : run.menuFolder] = true;
  Clock::time_point ended = times_.now();
  // A build the runner stopped at its limit has no status of its own.
  std::string ending = outcome.stoppedAfter.count() > 0 ? "stopped after " + SecondsText(outcome.stoppedAfter)
                                                        : "status " + std::to_string(outcome.status);
  std::string line = "user " + run.user + ", level " + run.level + ", menus " + WrittenMenus(run, built) + ", " +
                     ending + ", " + Milliseconds(ended - run.buildStartedAt) + " ms";
  std::string flagError;
  if (answers) {
    flagError = WriteFlag(node, built);
    if (run.runningRequestAt && run.runningRequestAge > std::chrono::seconds(kDefaultWaitSeconds)) {
      // DOS gave up on it long ago.
      line += ", answered a request left " + AgeText(run.runningRequestAge + (times_.now() - *run.runningRequestAt)) +
              " before, longer than the " + std::to_string(kDefaultWaitSeconds) +
              " s DOS waits: it was made while the service was not running";
    } else if (run.runningRequestAt) {
      line += ", answered " + Milliseconds(times_.now() - *run.runningRequestAt) + " ms after the request";
    }
  } else {
    line += " " + (run.answeredElsewhere.empty() ? "(" + std::string(kNodeFileName) + " changed)" : run.answeredElsewhere);
  }
  LogNode(node, line);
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
    std::string last = LastLine(outcome.output);
    if (!last.empty()) LogNode(node, "vexlor said: " + last);
  }
  run.runningRequestAt.reset();
  if (answers && !queue_.Owes(node)) Answered(node);
}

// The flag is written whole under a fresh name and renamed in the folder the
// request was taken from: the wait program never sees it half-written, and
// nothing is written through a link or into a folder swapped in since.
std::string Service::WriteFlag(size_t node, bool built) {
  NodeRun& run = runs_[node];
  try {
    if (!run.folder) run.folder.emplace(nodes_[node].hostNodeDirectory);
    run.folder->WriteWhole(std::string(kFlagName), built ? kFlagBuilt : kFlagFailed);
    run.oddFlagSaid = false;
    return "";
  } catch (const dos::DosError& e) {
    if (std::exchange(run.oddFlagSaid, true)) return "";
    return "cannot write the ready flag: " + Why(e);
  }
}

void Service::Answered(size_t node) {
  NodeRun& run = runs_[node];
  if (!run.folder) return;
  try {
    run.folder->Remove(std::string(kTakenName));
  } catch (const dos::DosError& e) {
    LogNode(node, "cannot remove the request answered: " + Why(e));
  }
  run.folder.reset();
}

void Service::AnswerNow(size_t node, std::string_view why) {
  NodeRun& run = runs_[node];
  std::optional<Clock::time_point> at = run.pendingRequestAt ? run.pendingRequestAt : run.runningRequestAt;
  std::string line = "answered FAILED";
  if (at) line += " " + Milliseconds(times_.now() - *at) + " ms after the request";
  if (!why.empty()) line += ": " + std::string(why);
  std::string flagError = WriteFlag(node, false);
  LogNode(node, line);
  if (!flagError.empty()) LogNode(node, flagError);
  const char* atLimit = "(its caller was answered FAILED at the time limit)";
  if (run.pendingRequestAt) {
    run.pendingAnsweredElsewhere = atLimit;
  } else if (queue_.Running(node)) {
    run.answeredElsewhere = atLimit;
  }
  queue_.DropAnswer(node);
  run.pendingRequestAt.reset();
  run.runningRequestAt.reset();
  Answered(node);
}

void Service::CheckTimes() {
  Clock::time_point now = times_.now();
  for (size_t n = 0; n < nodes_.size(); ++n) {
    NodeRun& run = runs_[n];
    std::optional<Clock::time_point> at = run.pendingRequestAt ? run.pendingRequestAt : run.runningRequestAt;
    if (!at || !queue_.Owes(n) || now - *at < times_.answerLimit) continue;
    std::string where = queue_.Running(n) ? "its build is still running"
                                          : "its build still waits for another in " + nodes_[n].displayDirectory;
    AnswerNow(n, "no menus within " + SecondsText(times_.answerLimit) + " of the request, as " + where);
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
    if (queue_.Running(n)) LogNode(n, "its build is stopped unfinished");
    if (run.pendingRequestAt || run.runningRequestAt) {
      LogNode(n, "stopped before its request was answered: answered when vexwatch starts again");
    }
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
