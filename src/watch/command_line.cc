#include "watch/command_line.h"

#include "dos/file_system.h"

namespace vexlor::watch {

const char kUsage[] =
    "Usage: vexwatch CONFIG...\n"
    "       vexwatch --check CONFIG...\n"
    "       vexwatch --dos-files DIR CONFIG\n"
    "       vexwatch --run CONFIG -- COMMAND [ARG]...\n"
    "Rebuild a node's menus when its caller logs on, for a host that runs in a\n"
    "DOS emulator. Each CONFIG is a node's builder configuration, the record\n"
    "vexlor reads; DOS paths map through the VEXLOR_DRIVE_X variables.\n"
    "\n"
    "  (no option)        serve the nodes in the foreground until SIGTERM,\n"
    "                     SIGINT or SIGHUP; one log line per build on stderr\n"
    "  --check            say what would be watched and run, then exit\n"
    "  --dos-files DIR    write VEXLOR.BAT and VEXWAIT.COM for the node of\n"
    "                     CONFIG into DIR, a DOS folder such as C:\\VEXLOR\n"
    "                     (quote it, or the shell eats the backslashes)\n"
    "  --run              run COMMAND, the node's emulator, in the node's own\n"
    "                     view of its display directory (Linux): its callers\n"
    "                     see the menus built for them, whatever another node\n"
    "                     builds; ends with COMMAND's status\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "The host's logon runs CALL DIR\\VEXLOR.BAT where it ran the builder.\n"
    "Example:\n"
    "  VEXLOR_DRIVE_C=/srv/bbs/c vexwatch /srv/bbs/c/VEXLOR/NODE1.CFG\n";

bool ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  options = Options{};
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    options.mode = Mode::kHelp;
    return true;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    options.mode = Mode::kVersion;
    return true;
  }
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--" && options.mode == Mode::kRun && !optionsEnded) {
      // The rest is the command, whatever it looks like.
      options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    }
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      options.configs.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--run" && options.mode == Mode::kServe) {
      options.mode = Mode::kRun;
    } else if (a == "--check" && options.mode == Mode::kServe) {
      options.mode = Mode::kCheck;
    } else if ((a == "--dos-files" || a.rfind("--dos-files=", 0) == 0) && options.mode == Mode::kServe) {
      options.mode = Mode::kDosFiles;
      if (a != "--dos-files") {
        options.dosFolder = a.substr(std::string("--dos-files=").size());
      } else if (i + 1 < arguments.size()) {
        options.dosFolder = arguments[++i];
      } else {
        error = "--dos-files needs a folder";
        return false;
      }
    } else if (a == "--help" || a == "-h" || a == "--version") {
      error = a + " takes no other argument";
      return false;
    } else if (a == "--check" || a == "--run" || a.rfind("--dos-files", 0) == 0) {
      error = "--check, --dos-files and --run do not go together";
      return false;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  if (options.configs.empty()) {
    error = "no configuration given";
    return false;
  }
  if (options.mode == Mode::kRun) {
    if (options.configs.size() != 1) {
      error = "--run starts the emulator of one node: give one configuration before --";
      return false;
    }
    if (options.command.empty()) {
      error = "--run needs the emulator's command after --, e.g. --run NODE1.CFG -- dosbox -conf node1.conf";
      return false;
    }
  }
  if (options.mode == Mode::kDosFiles && options.configs.size() != 1) {
    error = "--dos-files writes the files of one node: give one configuration";
    return false;
  }
  return true;
}

}  // namespace vexlor::watch
