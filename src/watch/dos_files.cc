#include "watch/dos_files.h"

#include <algorithm>
#include <filesystem>

#include "dos/cp850.h"
#include "dos/error.h"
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
      "@IF ERRORLEVEL 3 GOTO VEXEND",
      "@IF ERRORLEVEL 2 GOTO VEXFAIL",
      "@IF ERRORLEVEL 1 GOTO VEXLATE",
      "@GOTO VEXEND",
      ":VEXFAIL",
      "@ECHO Vexlor: the menus could not be built; the previous menus stay.",
      "@GOTO VEXEND",
      ":VEXLATE",
      "@ECHO Vexlor: no answer from vexwatch in " + seconds + " seconds; the previous menus stay.",
      ":VEXEND",
      "@REM The emulator lists a folder once: a menu made since must be looked for.",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (otherDrive) text += "@" + displayDrive + "\r\n";
  text += "@RESCAN >NUL\r\n";
  if (otherDrive) text += "@" + hostDrive + "\r\n";
  return text;
}

std::string WriteDosFiles(const ServedNode& node, const std::string& dosFolder, dos::FileSystem& fs,
                          const dos::EnvLookup& env) {
  if (!dos::HasDriveLetter(dosFolder)) {
    return "vexwatch: " + dosFolder +
           ": give the folder as DOS sees it, with its drive letter (for example C:\\VEXLOR)";
  }
  if (!dos::HasDriveLetter(node.nodeDirectory)) {
    return "vexwatch: " + node.label + ": the node directory " + node.nodeDirectory +
           " has no drive letter, so DOS cannot name it";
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
    }
    return "";
  } catch (const dos::DosError& e) {
    return "vexwatch: cannot write " + where + ": " + dos::DescribeFailure(e);
  }
}

}  // namespace vexlor::watch
