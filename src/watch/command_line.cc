/*
 * Turns the program's arguments into an Options record or a message saying what is wrong with
 * them. One pass over the words sorts them into configurations, options with their values and,
 * after -- under --run, the emulator's command; checks that need the whole line, such as the
 * number of configurations, follow the loop. When a --run line lacks its --, the message is the
 * user's own line with the separator put in, quoted so that it can be pasted back into a shell.
 */
#include "watch/command_line.h"

#include <algorithm>
#include <string_view>

#include "dos/file_system.h"

namespace vexlor::watch {

const char kUsage[] =
    "Usage: vexwatch [--drive-views] [--log FILE] CONFIG...\n"
    "       vexwatch --check [--drive-views] CONFIG...\n"
    "       vexwatch --dos-files DIR [--drive-views] CONFIG\n"
    "       vexwatch --run [--drive-views] CONFIG -- COMMAND [ARG]...\n"
    "Rebuild a node's menus when its caller logs on, for a host that runs in a\n"
    "DOS emulator. Each CONFIG is a node's builder configuration, the record\n"
    "vexlor reads; DOS paths map through the VEXLOR_DRIVE_X variables (on\n"
    "Windows CONFIG and FILE are Windows paths, as the shell gives them).\n"
    "\n"
    "  (no option)        serve the nodes in the foreground until SIGTERM,\n"
    "                     SIGINT or SIGHUP; one log line per build on stderr\n"
    "  --log FILE         also append each line said on stderr to FILE, whole\n"
    "  --drive-views      each node's emulator mounts the display directory's\n"
    "                     drive (on a drive of its own, as D:\\) from the node's\n"
    "                     view folder CONFIG.view, where its menus are built\n"
    "                     and the shared files kept; for where --run can make\n"
    "                     no view (Windows, no user namespaces)\n"
    "  --check            say what would be watched and run, then exit\n"
    "  --dos-files DIR    write VEXLOR.BAT and VEXWAIT.COM for the node of\n"
    "                     CONFIG into DIR, a DOS folder such as C:\\VEXLOR\n"
    "                     (quote it, or the shell eats the backslashes); with\n"
    "                     --drive-views, print the emulator's mount line too\n"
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

namespace {

// `--name` alone or `--name=VALUE`.
bool NamesOption(const std::string& argument, const std::string& name) {
  // The "=" is part of the match, so --log=w.log names --log but --logs does not.
  return argument == name || argument.rfind(name + "=", 0) == 0;
}

// The value of the option at `i`: after its "=", or the next argument,
// which `i` then moves to. False when there is none.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name, std::string& value) {
  // Relies on NamesOption having matched: a word other than the bare name then has its "=" right
  // after the name, and "--log=" yields an empty value.
  if (arguments[i] != name) {
    value = arguments[i].substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= arguments.size()) return false;
  value = arguments[++i];
  return true;
}

// A word as a shell takes it back: in single quotes unless it is plain.
std::string ShellWord(const std::string& word) {
  // An empty word is not plain: unquoted, it would vanish from the line.
  bool plain = !word.empty();
  for (char c : word) {
    // A backslash is not in the list, so C:\NODE1.CFG comes back in single quotes.
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("_./:=+-,@%").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's.conf becomes 'it'\''s.conf'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A --run without -- before its command: the line as it should be, with
// -- before the word at `at`.
std::string RunWithoutSeparator(const std::vector<std::string>& arguments, size_t at) {
  std::string line = "put -- before the emulator's command: vexwatch";
  for (size_t i = 0; i < arguments.size(); ++i) line += (i == at ? " -- " : " ") + ShellWord(arguments[i]);
  return line;
}

}  // namespace

// Starts from fresh defaults, so nothing of an earlier call survives. After a false return options
// may be partly filled and only error is meaningful; after success error is left as it was.
bool ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  options = Options{};
  // Help and version count only as the sole argument; beside others they reach the loop, which
  // refuses them as options but passes them on after --run's separator.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    options.mode = Mode::kHelp;
    return true;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    options.mode = Mode::kVersion;
    return true;
  }
  bool optionsEnded = false;
  // Where --run's command starts when no -- comes: the first word after its
  // configuration.
  bool separated = std::find(arguments.begin(), arguments.end(), "--") != arguments.end();
  // 0 doubles as "none": a second configuration has at least one word before it, so its index is 1
  // or more.
  size_t secondConfig = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // This test comes first so that a command's own words, even --check or another --, are never
    // read as options here. It needs --run to have been seen already.
    if (a == "--" && options.mode == Mode::kRun && !optionsEnded) {
      // The rest is the command, whatever it looks like.
      options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    }
    // Empty words and a lone "-" count as configurations, as does any word after an ended option
    // list, such as --odd.cfg in "-- --odd.cfg".
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      if (options.configs.size() == 1) secondConfig = i;
      options.configs.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--run" && options.mode == Mode::kServe) {
      // A mode can be chosen only while it is still kServe. A second mode option, or the same one
      // again, fails these conditions and falls through to the message that they do not go
      // together.
      options.mode = Mode::kRun;
    } else if (a == "--check" && options.mode == Mode::kServe) {
      options.mode = Mode::kCheck;
    } else if (NamesOption(a, "--dos-files") && options.mode == Mode::kServe) {
      options.mode = Mode::kDosFiles;
      if (!TakeValue(arguments, i, "--dos-files", options.dosFolder)) {
        error = "--dos-files needs a folder";
        return false;
      }
    } else if (a == "--drive-views") {
      options.driveViews = true;
    } else if (NamesOption(a, "--log")) {
      // An empty file name, as from "--log=", is refused like a missing one.
      if (!TakeValue(arguments, i, "--log", options.logFile) || options.logFile.empty()) {
        error = "--log needs a file";
        return false;
      }
    } else if (a == "--help" || a == "-h" || a == "--version") {
      error = a + " takes no other argument";
      return false;
    } else if (a == "--check" || a == "--run" || a.rfind("--dos-files", 0) == 0) {
      error = "--check, --dos-files and --run do not go together";
      return false;
    } else if (options.mode == Mode::kRun && !separated && !options.configs.empty()) {
      // An unknown option after the configuration is probably the emulator's. In "--run N.CFG
      // dosbox -conf x" the loop stops at -conf, but dosbox was noted as the second configuration,
      // so -- goes before dosbox; in "--run N.CFG -conf x" none was noted and it goes before
      // -conf.
      error = RunWithoutSeparator(arguments, secondConfig ? secondConfig : i);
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
    // A command without options, as in "--run N.CFG dosbox", gets through the loop as two
    // configurations. This must be tested before the count below, whose message would ask for one
    // configuration instead of showing the missing --.
    if (!separated && options.configs.size() > 1) {
      error = RunWithoutSeparator(arguments, secondConfig);
      return false;
    }
    // The empty list was refused above, so this means two or more before a --.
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
