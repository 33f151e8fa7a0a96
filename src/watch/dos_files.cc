#include "watch/dos_files.h"

#include <algorithm>
#include <filesystem>

#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/short_name.h"
#include "watch/command_line.h"
#include "watch/handshake_files.h"

namespace vexlor::watch {
namespace {

std::string Join(std::string folder, std::string_view name) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder + "\\" + std::string(name);
}

// DOS wants its own separator on a command line.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

constexpr size_t kLongestDosCommand = 126;

// Where a sysop at the DOS side is sent for the reason.
#ifdef _WIN32
constexpr char kServiceLog[] = "the window vexwatch runs in";
#else
constexpr char kServiceLog[] = "journalctl -u vexwatch";
#endif

// COMMAND.COM expands %...% in every batch line, a DOS name may hold "%".
std::string ForBatch(const std::string& line) {
  std::string out;
  for (char c : line) {
    out += c;
    if (c == '%') out += c;
  }
  return out;
}

// The first component of `dosPath` that is no DOS name, with the reason.
std::string FirstLongName(const std::string& dosPath, std::string& problem) {
  std::string rest = dos::HasDriveLetter(dosPath) ? dosPath.substr(2) : dosPath;
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find_first_of("\\/", at);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(at, end - at);
    if (!name.empty() && !(problem = dos::ShortNameProblem(name)).empty()) return name;
    at = end + 1;
  }
  return "";
}

// The wait program with its three arguments, as the batch runs it.
std::string WaitCommand(const ServedNode& node, const std::string& dosFolder, int waitSeconds) {
  return Backslashed(Join(dosFolder, kWaitProgramName)) + " " + Backslashed(Join(node.nodeDirectory, kFlagName)) +
         " " + Backslashed(Join(node.nodeDirectory, kRequestName)) + " " + std::to_string(waitSeconds);
}

}  // namespace

std::string LogonBatch(const ServedNode& node, const std::string& dosFolder, int waitSeconds) {
  std::string seconds = std::to_string(waitSeconds);
  // The emulator's RESCAN refreshes the current drive only (whatever it is
  // told), so for a display directory on another drive than the host's own
  // the batch steps over to it and back to the host's drive.
  auto driveOf = [](const std::string& dosPath) {
    return dos::HasDriveLetter(dosPath) ? dos::Cp850Capitals(dosPath.substr(0, 2)) : std::string();
  };
  std::string flag = Backslashed(Join(node.nodeDirectory, kFlagName));
  std::string displayDrive = driveOf(node.displayDirectory);
  std::string hostDrive = driveOf(node.mainDirectory);
  bool otherDrive = !displayDrive.empty() && !hostDrive.empty() && displayDrive != hostDrive;
  // Every line starts with @, so the caller's ECHO setting stays as it was.
  std::string lines[] = {
      "@REM Menus for the caller now in QUAREL.SYS, built by vexwatch on the host.",
      "@REM Written by vexwatch --dos-files for the node in " + node.nodeDirectory + ".",
      "@REM The host's logon runs CALL " + Backslashed(Join(dosFolder, kBatchName)),
      "@REM where it ran the builder.",
      "@REM The wait program removes the old flag, writes the request and waits",
      "@REM at most " + seconds + " seconds (the last number) for the new flag.",
      "@" + WaitCommand(node, dosFolder, waitSeconds),
      "@IF ERRORLEVEL 3 GOTO VEXNONE",
      "@IF ERRORLEVEL 2 GOTO VEXFAIL",
      "@IF ERRORLEVEL 1 GOTO VEXLATE",
      "@GOTO VEXEND",
      ":VEXNONE",
      "@ECHO Vexlor: no request made (see the line above); the previous menus stay.",
      "@GOTO VEXEND",
      ":VEXFAIL",
      "@ECHO Vexlor: the menus could not be built (" + flag + " says FAILED);",
      "@ECHO the previous menus stay. The reason is in vexwatch's log: " + std::string(kServiceLog),
      "@GOTO VEXEND",
      ":VEXLATE",
      "@ECHO Vexlor: no answer from vexwatch in " + seconds + " seconds (no new " + flag + ");",
      "@ECHO the previous menus stay. Is vexwatch running? Its log: " + std::string(kServiceLog),
      ":VEXEND",
      "@REM The emulator lists a folder once: a menu made since must be looked for.",
  };
  std::string text;
  for (const std::string& line : lines) text += ForBatch(line) + "\r\n";
  if (otherDrive) text += "@" + displayDrive + "\r\n";
  text += "@RESCAN >NUL\r\n";
  if (otherDrive) text += "@" + hostDrive + "\r\n";
  return text;
}

std::string WriteDosFiles(const ServedNode& node, const std::string& dosFolder, dos::FileSystem& fs,
                          const dos::EnvLookup& env, std::vector<std::string>* written) {
  if (!dos::HasDriveLetter(dosFolder)) {
    return "vexwatch: " + dosFolder +
           ": give the folder as DOS sees it, with its drive letter (for example C:\\VEXLOR)";
  }
  std::string hint = UnquotedPathHint(dosFolder);
  if (!hint.empty()) return "vexwatch: " + dosFolder + ": " + hint;
  if (!dos::HasDriveLetter(node.nodeDirectory)) {
    return "vexwatch: " + node.label + ": the node directory " + node.nodeDirectory +
           " has no drive letter, so DOS cannot name it";
  }
  // DOS cuts a longer name short: the logon would say "Illegal command".
  std::string problem;
  std::string name = FirstLongName(dosFolder, problem);
  if (!name.empty()) {
    return "vexwatch: " + dosFolder + ": " + name + " is not a DOS name (" + problem +
           "), so DOS would say \"Illegal command\" at every logon; use names of at most 8 characters, "
           "a dot and 3 more";
  }
  name = FirstLongName(node.nodeDirectory, problem);
  if (!name.empty()) {
    return "vexwatch: " + node.label + ": the node directory " + node.nodeDirectory + ": " + name +
           " is not a DOS name (" + problem + "), so DOS cannot write the request there; rename the folder "
           "and mend the record's node directory";
  }
  // The wait program's line must reach it whole: DOS splits a command line
  // at blanks and keeps 126 characters of it.
  std::string line = WaitCommand(node, dosFolder, kDefaultWaitSeconds);
  if (std::count(line.begin(), line.end(), ' ') != 3 || line.find('\t') != std::string::npos) {
    return "vexwatch: " + node.label + ": DOS cannot take a blank in " + dosFolder + " or " +
           node.nodeDirectory;
  }
  if (line.size() > kLongestDosCommand) {
    return "vexwatch: " + node.label + ": the wait program's line would be " + std::to_string(line.size()) +
           " characters, over the " + std::to_string(kLongestDosCommand) +
           " DOS takes; use shorter folders";
  }
  std::string where = dosFolder;
  try {
    std::string hostFolder = dos::ResolveDosPath(dosFolder, env).hostPath;
    where = dosFolder + " (" + hostFolder + ")";
    std::error_code ec;
    std::filesystem::create_directories(hostFolder, ec);
    if (ec) return "vexwatch: cannot make the folder " + where + ": " + ec.message();
    std::string batch = LogonBatch(node, dosFolder);
    for (auto [name, bytes] : {std::pair{kBatchName, std::string_view(batch)},
                               std::pair{kWaitProgramName, WaitProgram()}}) {
      std::string path = Join(dosFolder, name);
      where = path;
      auto file = fs.CreateReplacement(path);
      file->Write(bytes);
      file->Commit();
      if (written) written->push_back(Backslashed(path) + " (" + fs.HostPathOf(path) + ")");
    }
    return "";
  } catch (const dos::DosError& e) {
    return "vexwatch: cannot write " + where + ": " + dos::DescribeFailure(e);
  }
}

}  // namespace vexlor::watch
