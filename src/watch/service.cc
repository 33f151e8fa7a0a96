#include "watch/service.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "builder/column_menu.h"
#include "builder/node_info.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "watch/dos_files.h"
#include "watch/handshake_files.h"

namespace vexlor::watch {
namespace {

std::vector<std::string> DisplayKeys(const std::vector<ServedNode>& nodes) {
  std::vector<std::string> keys;
  for (const ServedNode& n : nodes) keys.push_back(n.hostDisplayDirectory);
  return keys;
}

long Milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// An age as a sysop reads it in a log.
std::string AgeText(std::chrono::nanoseconds age) {
  using namespace std::chrono;
  auto s = duration_cast<seconds>(age).count();
  if (s < 120) return std::to_string(s) + " s";
  if (s < 2 * 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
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

std::optional<std::filesystem::file_time_type> WriteTime(const std::string& hostPath) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(hostPath, ec);
  if (ec) return std::nullopt;
  return t;
}

}  // namespace

Service::Service(std::vector<ServedNode> nodes, ChildRunner& runner, dos::FileSystem& fs,
                 dos::EnvLookup env, std::ostream& log)
    : nodes_(std::move(nodes)),
      runs_(nodes_.size()),
      queue_(DisplayKeys(nodes_)),
      runner_(runner),
      fs_(fs),
      env_(std::move(env)),
      log_(log) {
  for (size_t n = 0; n < nodes_.size(); ++n) runs_[n].view = NodeViewFor(nodes_[n]);
}

void Service::Begin(EventSource& source) {
  for (size_t n = 0; n < nodes_.size(); ++n) {
    std::error_code ec;
    runs_[n].directorySeen = std::filesystem::is_directory(nodes_[n].hostNodeDirectory, ec);
    source.AddNode(n, nodes_[n].hostNodeDirectory);
  }
  for (size_t n = 0; n < nodes_.size(); ++n) source.AddDisplay(n, nodes_[n].hostDisplayDirectory);
  // Watching comes first, so that nothing written from now on is missed.
  for (size_t n = 0; n < nodes_.size(); ++n) {
    runs_[n].nodeFile = ReadNodeFile(n);
    runs_[n].linksStale = true;
    TakeRequest(n);
  }
}

void Service::Handle(const WatchEvent& event) {
  switch (event.kind) {
    case EventKind::kRequest:
      TakeRequest(event.node);
      break;
    case EventKind::kNodeFileClosed:
      CheckNodeFile(event.node);
      break;
    case EventKind::kDirectoryGone:
      if (runs_[event.node].directorySeen) {
        log_ << nodes_[event.node].label << ": node directory " << nodes_[event.node].nodeDirectory
             << " (" << nodes_[event.node].hostNodeDirectory << ") is gone; watching for it to come back"
             << std::endl;
      } else {
        // Never there: most likely a mistyped record, or a board in a /tmp
        // that systemd's PrivateTmp= gives this service a private copy of.
        const std::string& host = nodes_[event.node].hostNodeDirectory;
        bool privateTmp = !env_("INVOCATION_ID").empty() &&
                          (host.rfind("/tmp/", 0) == 0 || host.rfind("/var/tmp/", 0) == 0);
        log_ << nodes_[event.node].label << ": node directory " << nodes_[event.node].nodeDirectory << " ("
             << host << ") is missing: no such folder; "
             << (privateTmp ? "under systemd this service has a /tmp of its own (PrivateTmp=yes): keep the "
                              "board elsewhere; "
                            : "")
             << "if the record's node directory is mistyped, mend it with vexcfg; otherwise it is watched "
                "once it appears"
             << std::endl;
      }
      break;
    case EventKind::kDirectoryBack:
      runs_[event.node].directorySeen = true;
      log_ << nodes_[event.node].label << ": watching node directory "
           << nodes_[event.node].nodeDirectory << " (" << nodes_[event.node].hostNodeDirectory << ")"
           << std::endl;
      CheckNodeFile(event.node);
      TakeRequest(event.node);
      break;
    case EventKind::kStop:
      if (!stopping_) {
        stopping_ = true;
        queue_.DropPending();
        log_ << "vexwatch: stopping" << (runner_.Running() ? " once the running builds end" : "")
             << std::endl;
      }
      break;
    case EventKind::kDisplayChanged:
      runs_[event.node].linksStale = true;
      break;
    case EventKind::kChildEnded:
      break;
  }
}

// A request is taken by removing its file: the next logon then creates it
// anew, which the emulator does with a single write, where rewriting an
// existing file gives several closes that would read as more requests.
void Service::TakeRequest(size_t node) {
  std::string request = FindEntry(nodes_[node].hostNodeDirectory, kRequestName);
  if (request.empty()) return;
  std::error_code ec;
  auto now = std::filesystem::file_time_type::clock::now();
  auto written = std::filesystem::last_write_time(request, ec);
  if (ec || written > now) written = now;
  if (!std::filesystem::remove(request, ec) && ec) {
    // Still answered, but a request left behind is taken again at the next
    // look at the folder: the log says why.
    log_ << nodes_[node].label << ": cannot take the request " << request << ": " << ec.message() << std::endl;
  }
  NodeRun& run = runs_[node];
  run.usesHandshake = true;
  if (!run.pendingRequestAt) {
    run.pendingRequestAt = written;
    run.pendingRequestAge = now - written;
  }
  queue_.Ask(node, true);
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
  if (builder::SplitNodeLines(*now, builder::kNodeInfoLines).size() <
      static_cast<size_t>(builder::kNodeInfoLines)) {
    return;
  }
  run.nodeFile = now;
  if (!run.usesHandshake) queue_.Ask(node, false);
}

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

void Service::NoteCaller(size_t node) {
  NodeRun& run = runs_[node];
  run.user = "?";
  run.level = "?";
  run.menus.clear();
  std::optional<std::string> bytes = ReadNodeFile(node);
  if (!bytes) return;
  std::vector<std::string> lines = builder::SplitNodeLines(*bytes, builder::kNodeInfoLines);
  if (!lines.empty()) run.user = NumberText(dos::ReadNumber(lines[0]));
  if (lines.size() < 4) return;
  run.level = lines[3];
  for (const char* prefix : {"\\MSG", "\\DIRS"}) {
    std::string menu = builder::MenuFilePath(MenuFolder(run.view, nodes_[node]), prefix, lines[3]);
    try {
      MenuFile file;
      file.name = menu.substr(menu.find_last_of("\\/") + 1);
      file.hostPath = dos::ResolveDosPath(menu, env_).hostPath;
      file.writtenBefore = WriteTime(file.hostPath);
      run.menus.push_back(file);
    } catch (const dos::DosError&) {
      // A level text that names no file: the builder says so itself.
    }
  }
}

void Service::StartBuilds() {
  if (stopping_) return;
  for (size_t node : queue_.TakeStartable()) {
    NodeRun& run = runs_[node];
    run.runningRequestAt = std::exchange(run.pendingRequestAt, std::nullopt);
    run.runningRequestAge = run.pendingRequestAge;
    // Whether the node's emulator runs in a view is looked at for every
    // build: a --run may start or end at any time.
    RefreshViewOf(node);
    NoteCaller(node);
    run.buildStartedAt = Clock::now();
    run.building = true;
    runner_.Start(node, BuildFor(run.view, nodes_[node]));
  }
  for (size_t node = 0; node < nodes_.size(); ++node) {
    if (runs_[node].linksStale && !runs_[node].building) KeepLinks(node);
  }
}

// Never while the node's build runs: the links are only changed when no
// menu of the node is being put in place.
void Service::KeepLinks(size_t node) {
  NodeRun& run = runs_[node];
  run.linksStale = false;
  if (!RefreshViewOf(node)) return;
  std::string error = KeepViewLinks(run.view, nodes_[node]);
  if (!error.empty()) log_ << nodes_[node].label << ": " << error << std::endl;
}

bool Service::RefreshViewOf(size_t node) {
  std::vector<std::string> said;
  bool live = RefreshView(runs_[node].view, nodes_[node], said);
  for (const std::string& line : said) log_ << nodes_[node].label << ": " << line << std::endl;
  return live;
}

// A build that ends normally has written both menus. One that failed may
// have written the first: a menu whose write time moved is named (a menu
// replaced within the file system's clock tick is missed).
std::string Service::WrittenMenus(NodeRun& run, bool built) {
  std::string names;
  for (MenuFile& menu : run.menus) {
    auto after = WriteTime(menu.hostPath);
    if (built || (after && after != menu.writtenBefore)) names += (names.empty() ? "" : " ") + menu.name;
  }
  return names.empty() ? "none" : names;
}

void Service::HandleOutcome(const BuildOutcome& outcome) {
  size_t node = outcome.node;
  NodeRun& run = runs_[node];
  bool answers = queue_.Finish(node);
  run.building = false;
  // The new menus hide the shared files of their names.
  run.linksStale = run.view.live;
  Clock::time_point ended = Clock::now();
  const std::string& label = nodes_[node].label;
  log_ << label << ": user " << run.user << ", level " << run.level << ", menus " << WrittenMenus(run, outcome.status == 0)
       << ", status " << outcome.status << ", " << Milliseconds(ended - run.buildStartedAt) << " ms";
  if (answers) {
    WriteFlag(node, outcome.status == 0);
    if (run.runningRequestAt) {
      auto age = std::filesystem::file_time_type::clock::now() - *run.runningRequestAt;
      if (run.runningRequestAge > std::chrono::seconds(kDefaultWaitSeconds)) {
        // DOS gave up on it long ago.
        log_ << ", answered a request left " << AgeText(age) << " before, longer than the "
             << kDefaultWaitSeconds << " s DOS waits: it was made while the service was not running";
      } else {
        log_ << ", answered " << Milliseconds(age) << " ms after the request";
      }
    }
  } else {
    log_ << " (" << kNodeFileName << " changed)";
  }
  log_ << std::endl;
  if (!outcome.failure.empty()) log_ << label << ": " << outcome.failure << std::endl;
  std::istringstream errors(outcome.errors);
  bool said = false;
  for (std::string line; std::getline(errors, line);) {
    if (!line.empty()) log_ << label << ": " << line << std::endl;
    said = said || !line.empty();
  }
  // A builder that explains nothing on standard error still printed the
  // line of its error trap last on its console.
  if (!said && outcome.status != 0) {
    std::string last = LastLine(outcome.output);
    if (!last.empty()) log_ << label << ": vexlor said: " << last << std::endl;
  }
  run.runningRequestAt.reset();
}

// Temporary file and rename: the wait program never sees a flag half-written.
void Service::WriteFlag(size_t node, bool built) {
  namespace stdfs = std::filesystem;
  stdfs::path dir(nodes_[node].hostNodeDirectory);
  stdfs::path temp = dir / std::string(kFlagTempName);
  stdfs::path flag = dir / std::string(kFlagName);
  std::string_view text = built ? kFlagBuilt : kFlagFailed;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      log_ << nodes_[node].label << ": cannot write the ready flag " << temp.string() << std::endl;
      std::error_code ec;
      stdfs::remove(temp, ec);
      return;
    }
  }
  std::error_code ec;
  stdfs::rename(temp, flag, ec);
  if (ec) {
    log_ << nodes_[node].label << ": cannot write the ready flag " << flag.string() << ": "
         << ec.message() << std::endl;
    stdfs::remove(temp, ec);
  }
}

void Serve(Service& service, EventSource& source, ChildRunner& runner,
           const std::function<void()>& watching) {
  service.Begin(source);
  if (watching) watching();
  while (!service.Done()) {
    service.StartBuilds();
    // Builds end with a wake-up of their own; the short wait while they
    // run only bounds how late a hung one is noticed.
    auto timeout = std::chrono::milliseconds(runner.Running() ? 100 : 1000);
    for (const WatchEvent& event : source.Wait(timeout)) service.Handle(event);
    for (const BuildOutcome& outcome : runner.Reap()) service.HandleOutcome(outcome);
  }
}

}  // namespace vexlor::watch
