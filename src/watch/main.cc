// vexwatch: rebuilds a node's menus when its caller logs on, answering the
// handshake that VEXLOR.BAT makes from the DOS side.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <utility>

#include "dos/error.h"
#include "dos/shown_text.h"
#include "watch/board_user.h"
#include "watch/child_runner.h"
#include "watch/command_line.h"
#include "watch/display_sharing.h"
#include "watch/dos_files.h"
#include "watch/drive_view.h"
#include "watch/event_source.h"
#include "watch/handshake_files.h"
#include "watch/log_file.h"
#include "watch/service.h"
#include "watch/service_notify.h"
#include "watch/view_folder.h"
#include "watch/view_run.h"
#ifdef _WIN32
#include "dos/arguments_win32.h"
#endif

using namespace vexlor;

namespace {

// Usage errors and failed nodes both end with 2, so the exit status does not tell them apart; the
// line on standard error does. Only 1 stands apart, for a failure of the running service.
constexpr int kExitUsage = 2;
constexpr int kExitNodeFailed = 2;
// Not a configuration's fault: the unit starts the service again for it.
constexpr int kExitServiceFailed = 1;

// Handed to SharedDisplayWarnings as its way to ask for a node's state. The reason a view cannot
// be read is dropped here; Describe asks for it itself.
watch::ViewState ViewStateOf(const watch::ServedNode& node) {
  return watch::ReadViewState(watch::ViewPathsFor(node.configHostPath));
}

// What the system says now to the watches the service would ask for: the
// refusals, by node.
std::map<size_t, std::vector<std::string>> WatchRefusals(const std::vector<watch::ServedNode>& nodes) {
  std::map<size_t, std::vector<std::string>> refused;
#ifndef _WIN32
  // A source of its own, used for this one question and dropped on return, so the watches asked
  // for here do not outlast the check.
  auto source = watch::MakeEventSource();
  // The position in `nodes` is the key: it comes back as `e.node`, and the caller looks refusals
  // up by the same position. The list must not change between the two.
  for (size_t n = 0; n < nodes.size(); ++n) source->AddNode(n, nodes[n].hostNodeDirectory);
  for (size_t n = 0; n < nodes.size(); ++n) source->AddDisplay(n, nodes[n].hostDisplayDirectory);
  // A wait of zero takes only what is already known. Events of other kinds are passed over, since
  // nothing is served here.
  for (const watch::WatchEvent& e : source->Wait(std::chrono::milliseconds(0))) {
    if (e.kind == watch::EventKind::kNodeWatchRefused) refused[e.node].push_back("node directory: " + e.detail);
    if (e.kind == watch::EventKind::kDisplayWatchRefused) refused[e.node].push_back("display directory: " + e.detail);
  }
#else
  (void)nodes;
#endif
  return refused;
}

// Prints one node's block for the check. The first line is left open, without its newline, so that
// a missing folder can be told on it; what follows therefore begins with "\n".
void Describe(const watch::ServedNode& node, const std::vector<std::string>& refusals) {
  std::cout << node.label << " (" << node.configHostPath << ")\n"
            << "  node directory     " << node.nodeDirectory << " (" << node.hostNodeDirectory << ")";
  // With an error code given, a folder that cannot be looked at counts as missing instead of
  // throwing out of the check.
  std::error_code ec;
  if (!std::filesystem::is_directory(node.hostNodeDirectory, ec)) {
    std::cout << ": missing, no such folder; if the record's node directory is mistyped, mend it with vexcfg; "
                 "otherwise it is watched once it appears";
  }
  for (const std::string& refusal : refusals) {
    std::cout << "\n  not watched        " << refusal << "; the service asks again until granted";
  }
  std::cout << "\n  builds on          a request " << watch::kRequestName << " (answered with "
            << watch::kFlagName << "), or " << watch::kNodeFileName << " closed with new contents\n"
            << "  display directory  " << node.displayDirectory << " (" << node.hostDisplayDirectory << ")\n"
            << "  build              " << node.build.program;
  for (const std::string& a : node.build.arguments) std::cout << " " << a;
  std::cout << " in " << node.build.directory << "\n";
  watch::ViewPaths view = watch::ViewPathsFor(node.configHostPath);
  std::string problem;
  watch::ViewState state = watch::ReadViewState(view, &problem);
  std::cout << "  view               ";
  // Asked before the state, because a drive view's menus go to the view's folder in any state,
  // while without one only a live view moves them out of the display directory.
  if (node.driveView) {
    std::string error;
    std::string mount = watch::DriveMountLine(node, error);
    // The first two characters are the drive: "D:" from "D:\MENUS".
    std::cout << "drive: the emulator mounts " << node.displayDirectory.substr(0, 2) << " from " << view.folder
              << " (" << mount << "); menus built into " << view.menus << ", the shared files kept beside them";
    if (state == watch::ViewState::kLive) {
      std::cout << "; its emulator runs in a namespace's view now (vexwatch --run without --drive-views), "
                   "which the shared files follow";
    }
  } else if (state == watch::ViewState::kLive) {
    std::cout << "namespace: " << view.folder << ", in use: the emulator runs under vexwatch --run; menus built "
              << "into " << view.menus;
  } else if (state == watch::ViewState::kIdle) {
    std::cout << "namespace: " << view.folder << ", not in use now (no vexwatch --run holds it); menus built into "
                 "the display directory";
  } else {
    std::cout << (problem.empty() ? "none" : "none: " + problem) << "; menus built into the display directory";
  }
  std::cout << "\n";
}

// The nodes whose emulator runs in a view now, each with the folder its
// menus are built into.
std::string LiveViews(const std::vector<watch::ServedNode>& nodes) {
  std::string live;
  bool drive = false;
  for (const watch::ServedNode& node : nodes) {
    // Noted before the `continue` below, so that a drive view which is not live still picks the
    // shorter "none" text at the end.
    drive = drive || node.driveView;
    watch::ViewPaths view = watch::ViewPathsFor(node.configHostPath);
    if (watch::ReadViewState(view) != watch::ViewState::kLive) continue;
    // The separator goes before every entry but the first, whose indent comes from the heading in
    // the last return. An empty `live` thus also means that no view was found live.
    live += (live.empty() ? "" : "\n  ") + node.label + ": menus in " + view.menus;
  }
  // A drive view's menus are in its own folder whether or not one is live.
  if (live.empty()) {
    return drive ? "live views: none\n" : "live views: none: every node's menus are built into its display directory\n";
  }
  return "live views:\n  " + live + "\n";
}

}  // namespace

// Runs one mode from its arguments to an exit status. Help and version end before any file is
// touched; then come the log, the builder and the nodes, which the other modes share. Run and the
// DOS files use only the first node and return early; check and serve go on with all that are left
// after the board's user is settled.
int Main(const std::vector<std::string>& args) {
  watch::Options options;
  std::string error;
  if (!watch::ParseCommandLine(args, options, error)) {
    std::cerr << "vexwatch: " << error << "\nTry 'vexwatch --help' for more information.\n";
    return kExitUsage;
  }
  if (options.mode == watch::Mode::kHelp) {
    std::cout << watch::kUsage;
    return 0;
  }
  if (options.mode == watch::Mode::kVersion) {
    std::cout << "vexwatch " VEXLOR_VERSION "\nLicense: " VEXLOR_LICENSE "\n";
    return 0;
  }

  dos::EnvLookup env = dos::ProcessEnvironment();
  // Two file systems: this one is for writing the DOS files and for the service, the other opens
  // what the command line names, the log and the configurations.
  auto fs = dos::MakeHostFileSystem(env);
  auto commandLineFs = dos::MakeCommandLineFileSystem(env);
  // With --log, what is said on standard error from here on is kept in the
  // file too; one that cannot be written at start is said, and nothing runs.
  std::optional<watch::LogFileCopy> logCopy;
  // Declared after `logCopy` and so destroyed before it, on every return: std::cerr has its first
  // buffer back before the copy it was pointed at is gone. In the other order std::cerr would be
  // left with a dangling buffer.
  struct RestoreErrors {
    std::streambuf* kept = std::cerr.rdbuf();
    ~RestoreErrors() { std::cerr.rdbuf(kept); }
  } restoreErrors;
  std::string logHostPath;
  if (!options.logFile.empty()) {
    std::string& hostPath = logHostPath;
    try {
      hostPath = commandLineFs->HostPathOf(options.logFile);
    } catch (const dos::DosError& e) {
      std::cerr << "vexwatch: --log " << options.logFile << ": " << dos::DescribeFailure(e) << std::endl;
      return kExitUsage;
    }
    // Appending nothing still opens the file, and makes it when missing, so a bad name or missing
    // rights show now without a line being added.
    std::string why = watch::AppendToLogFile(hostPath, "");
    if (!why.empty()) {
      std::cerr << "vexwatch: --log " << options.logFile << " (" << hostPath << "): cannot append to it: " << why
                << std::endl;
      return kExitUsage;
    }
    logCopy.emplace(restoreErrors.kept, hostPath);
    std::cerr.rdbuf(&*logCopy);
  }
  std::string builder = watch::FindBuilder();
  // Writing the DOS files and running the emulator go on without a builder. A check also goes on,
  // to describe the nodes, but ends with 2; serving stops at once.
  bool builderMissing =
      builder.empty() && options.mode != watch::Mode::kDosFiles && options.mode != watch::Mode::kRun;
  if (builderMissing) {
    std::cerr << "vexwatch: no vexlor beside this program or on PATH\n";
    if (options.mode == watch::Mode::kServe) return kExitNodeFailed;
  }

  std::vector<watch::ServedNode> nodes;
  bool anyFailed = false;
  for (const std::string& config : options.configs) {
    // One bad configuration does not stop the others: with three named and one unusable, two are
    // served, and `anyFailed` makes the exit status 2 once serving ends.
    std::optional<watch::ServedNode> node = watch::LoadServedNode(config, *commandLineFs, env, builder, error);
    if (node) {
      nodes.push_back(*node);
    } else {
      std::cerr << error << std::endl;
      anyFailed = true;
    }
  }

  // A node given a drive view that cannot have one is refused, as a record
  // that cannot be used is.
  for (auto it = nodes.begin(); options.driveViews && it != nodes.end();) {
    // Set before the question, so that DriveViewProblem gets the node as it would be served.
    it->driveView = true;
    std::string problem = watch::DriveViewProblem(*it);
    if (problem.empty()) {
      ++it;
      continue;
    }
    std::cerr << problem << std::endl;
    anyFailed = true;
    // erase returns the entry after the removed one, so only the branch that keeps a node steps
    // forward; stepping here too would skip a node.
    it = nodes.erase(it);
  }

  if (options.mode == watch::Mode::kRun) {
    if (nodes.empty()) return watch::kRunRefused;
    // The emulator writes the board as the board's user, never as root.
    watch::BoardUser user = watch::TakeBoardUser({nodes[0]}, true);
    // What was settled about the user is said only when started as root or when refused; an
    // ordinary start adds nothing to the emulator's output.
    if (user.startedAsRoot || user.stop || !user.refused.empty()) {
      for (const std::string& line : user.lines) std::cerr << dos::Shown(line) << std::endl;
    }
    if (user.stop || !user.refused.empty()) return watch::kRunRefused;
    return watch::RunInView(nodes[0], options.command, std::cerr);
  }
  // Handled before the call below that settles the user for the builds, so the DOS files are
  // written with the rights vexwatch was started with.
  if (options.mode == watch::Mode::kDosFiles) {
    if (nodes.empty()) return kExitNodeFailed;
    std::string mount;
    if (nodes[0].driveView) {
      // `mount` stays empty for a node without a drive view, and that is what decides at the end
      // whether the mount line is printed.
      mount = watch::DriveMountLine(nodes[0], error);
      if (mount.empty()) {
        std::cerr << error << std::endl;
        return kExitNodeFailed;
      }
      // Clearing bit 0x20 folds the case of an ASCII letter: 'd' (0x64) becomes 'D' (0x44), so
      // "d:\DOS" is found to be on the same drive as "D:\MENUS".
      if (dos::HasDriveLetter(options.dosFolder) &&
          (options.dosFolder[0] & ~0x20) == (nodes[0].displayDirectory[0] & ~0x20)) {
        std::cerr << "vexwatch: " << options.dosFolder << ": on drive " << nodes[0].displayDirectory.substr(0, 2)
                  << ", the display directory's, which the node's emulator mounts from its view folder; write "
                     "the DOS files on the host's own drive"
                  << std::endl;
        return kExitNodeFailed;
      }
    }
    std::vector<std::string> written;
    error = watch::WriteDosFiles(nodes[0], options.dosFolder, *fs, env, &written);
    if (!error.empty()) {
      std::cerr << error << std::endl;
      return kExitNodeFailed;
    }
    for (const std::string& file : written) std::cout << "vexwatch: wrote " << file << "\n";
    // Cuts the entry at " (", so that "C:\DOS\X.BAT (/srv/x.bat)" gives "C:\DOS\X.BAT"; without
    // one, find gives npos and the whole entry is kept. Needs at least one entry in `written`.
    std::cout << "The host's logon runs CALL " << written.front().substr(0, written.front().find(" ("))
              << " where it ran the builder.\n";
    if (!mount.empty()) {
      std::cout << "The node's emulator mounts its display drive from the node's view folder, in its "
                   "configuration's [autoexec] (vexwatch makes the folder when it starts):\n  "
                << mount << "\n";
    }
    return 0;
  }
  // Whose rights the builds run with; a started service takes them now,
  // before it watches or builds anything.
  watch::BoardUser user = watch::TakeBoardUser(nodes, options.mode == watch::Mode::kServe);
  std::string runsAs;
  for (const std::string& line : user.lines) {
    // The last line is held back for the serving message or the end of the check, unless the start
    // stops here, when all are said. It is known by its address, so an earlier line with the same
    // text is not taken for it.
    if (user.stop || &line != &user.lines.back()) {
      std::cerr << dos::Shown(line) << std::endl;
    } else {
      runsAs = line;
    }
  }
  if (user.stop) return kExitNodeFailed;
  // A log file made by root at start must take the lines of the board's user.
  if (user.startedAsRoot && logCopy && options.mode == watch::Mode::kServe) {
    std::string why = watch::AppendToLogFile(logHostPath, "");
    if (!why.empty()) {
      std::cerr << "vexwatch: --log " << options.logFile << " (" << logHostPath << "): the board's user cannot "
                << "append to it: " << why << "; give it to that user, or name a file in a folder of theirs"
                << std::endl;
      return kExitUsage;
    }
  }
  // Positions are removed from the back, so those still to come stay right: for 0 and 2, entry 2
  // goes first. From the front, removing 0 would turn 2 into the former entry 3. This needs them
  // in rising order.
  for (auto it = user.refused.rbegin(); it != user.refused.rend(); ++it) nodes.erase(nodes.begin() + *it);
  anyFailed = anyFailed || !user.refused.empty();

  if (options.mode == watch::Mode::kCheck) {
    // Worked out first but said after the descriptions, and on standard error, so that standard
    // output holds only the report.
    auto sharing = watch::SharedDisplayWarnings(nodes, ViewStateOf, watch::ViewsSupported());
    std::map<size_t, std::vector<std::string>> refused = WatchRefusals(nodes);
    for (size_t n = 0; n < nodes.size(); ++n) Describe(nodes[n], refused[n]);
    if (watch::ViewsSupported()) std::cout << LiveViews(nodes);
    for (const std::string& line : sharing) std::cerr << line << std::endl;
    if (user.startedAsRoot) std::cerr << dos::Shown(runsAs) << std::endl;
    return anyFailed || builderMissing ? kExitNodeFailed : 0;
  }
  if (nodes.empty()) return kExitNodeFailed;

  // Under a service manager that asked to be told: the first failure to
  // tell it is logged (a manager that hears nothing stops the service).
  watch::NotifyTarget notify = watch::TakeNotifyTarget();
  bool notifyFailed = false;
  auto tell = [&](std::string_view state) {
    std::string why = watch::SendNotify(notify.socket, state);
    // exchange is reached only when there is a reason, and returns false just once, so a manager
    // that stays out of reach gives one line, not one for each message.
    if (!why.empty() && !std::exchange(notifyFailed, true)) {
      std::cerr << "vexwatch: cannot notify " << notify.socket << ": " << why << std::endl;
    }
  };

  try {
    std::unique_ptr<watch::EventSource> source = watch::MakeEventSource();
    auto runner = watch::MakeChildRunner();
    // The wrapped source takes the place of the plain one, which it now owns. It is given `tell`
    // too, so its failures count toward the same single line.
    if (!notify.socket.empty()) source = watch::NotifyingEventSource(std::move(source), notify.watchdog, tell);
    // Built inside the try and after all it is handed, so it is destroyed before the runner, the
    // file system and std::cerr's log copy.
    watch::Service service(nodes, *runner, *fs, env, std::cerr);
    // Said once the nodes are watched: a caller who comes after it is served.
    watch::Serve(service, *source, *runner, [&] {
      using dos::Shown;
      // Gathered into one string and flushed once, so the whole message goes out together.
      std::string lines = "vexwatch: serving " + std::to_string(nodes.size()) +
                          (nodes.size() == 1 ? " node" : " nodes") + " with " + Shown(builder) + "\n";
      for (const watch::ServedNode& node : nodes) {
        std::string menus = node.driveView ? watch::ViewPathsFor(node.configHostPath).menus + ", its drive view of " +
                                                 node.displayDirectory
                                           : node.displayDirectory;
        lines += Shown(node.label) + ": node directory " + Shown(node.nodeDirectory) + " (" +
                 Shown(node.hostNodeDirectory) + "), menus into " + Shown(menus) + "\n";
      }
      lines += Shown(runsAs) + "\n";
      std::cerr << lines << std::flush;
      if (!notify.socket.empty()) {
        // Sent from this callback and not earlier, because a manager that waits for READY=1 counts
        // the service as started from then on.
        tell("READY=1\nSTATUS=serving " + std::to_string(nodes.size()) + (nodes.size() == 1 ? " node" : " nodes"));
      }
    });
  } catch (const std::exception& e) {
    // An exception from setting up or serving ends here with 1, unlike a node's failure, which
    // ends with 2.
    std::cerr << "vexwatch: " << e.what() << std::endl;
    return kExitServiceFailed;
  }
  return anyFailed ? kExitNodeFailed : 0;
}

#ifdef _WIN32
// The arguments as the shell gave them, read wide (see arguments_win32.h).
int wmain(int argc, wchar_t** argv) { return dos::RunOnCp850Arguments(argc, argv, "vexwatch", kExitUsage, Main); }
#else
// The program's own name is left out: Main gets only what was typed after it.
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
