#include "watch/served_node.h"

#include <algorithm>
#include <filesystem>

#include "layout/host_paths.h"
#include "config/config_record.h"
#include "dos/error.h"
#include "watch/command_line.h"
#include "watch/handshake_files.h"

namespace vexlor::watch {
namespace {

bool HasDriveOrRoot(const std::string& dosPath) {
  return dos::HasDriveLetter(dosPath) || (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/'));
}

// The builder runs in the configuration's folder, so a relative directory in
// the record is taken from there, as the builder will take it.
std::string FromFolder(const std::string& folder, const std::string& dosPath) {
  return HasDriveOrRoot(dosPath) ? dosPath : folder + "/" + dosPath;
}

// The configuration's host folder as a DOS path that maps back to it. On
// Linux a host path starting with "/" already is one. On Windows a host path
// starts with its drive letter, which a VEXLOR_DRIVE_X variable may map to
// another folder: the folder is written from the drive whose root holds it.
std::string FolderAsDosPath(const std::string& folder, const dos::EnvLookup& env) {
#ifdef _WIN32
  auto folded = [](std::string text) {
    for (char& c : text) c = c == '/' ? '\\' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return text;
  };
  std::string key = folded(folder);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = folded(env(std::string("VEXLOR_DRIVE_") + letter));
    while (!root.empty() && root.back() == '\\') root.pop_back();
    if (root.empty() || key.compare(0, root.size(), root) != 0) continue;
    if (key.size() == root.size() || key[root.size()] == '\\') {
      return std::string{letter, ':'} + "\\" + folder.substr(std::min(folder.size(), root.size() + 1));
    }
  }
#else
  (void)env;
#endif
  return folder;
}

bool EndsInCfg(std::string_view name) {
  return name.size() >= 3 && SameNameCaseBlind(name.substr(name.size() - 3), "CFG");
}

}  // namespace

std::optional<ServedNode> LoadServedNode(const std::string& configArgument, dos::FileSystem& fs,
                                         const dos::EnvLookup& env, const std::string& builder,
                                         std::string& error) {
  namespace stdfs = std::filesystem;
  ServedNode node;
  node.label = configArgument;
  std::string where = configArgument;
  try {
    node.configHostPath = fs.HostPathOf(configArgument);
    where = configArgument + " (" + node.configHostPath + ")";
    std::error_code ec;
    auto status = stdfs::status(node.configHostPath, ec);
    if (!stdfs::exists(status)) {
      std::string hint = UnquotedPathHint(configArgument);
      error = "vexwatch: " + where + ": no such file" + (hint.empty() ? "; check the name" : "; " + hint);
      return std::nullopt;
    }
    if (!stdfs::is_regular_file(status)) {
      error = "vexwatch: " + where + ": not a file";
      return std::nullopt;
    }
    config::ConfigRecord record = config::ReadConfigRecord(fs, configArgument);
    if (record.signature != config::kSignature) {
      error = "vexwatch: " + where + ": not a Vexlor configuration record (signature " +
              std::to_string(record.signature) + "); make it with vexcfg";
      return std::nullopt;
    }
    stdfs::path configPath(node.configHostPath);
    std::string name = configPath.filename().string();
    // The builder takes a word ending in CFG as its configuration, and
    // splits its command line at blanks.
    if (!EndsInCfg(name) || name.find_first_of(" \t") != std::string::npos) {
      error = "vexwatch: " + where +
              ": the builder takes only a configuration whose name ends in CFG and holds no blank";
      return std::nullopt;
    }
    std::string folder = configPath.parent_path().string();
    std::string dosFolder = FolderAsDosPath(folder, env);
    layout::HostPaths paths = layout::DeriveHostPaths(record);
    node.mainDirectory = paths.mainDirectory;
    node.nodeDirectory = paths.nodeDirectory;
    node.displayDirectory = paths.displayDirectory;
    node.nodeInformationPath = FromFolder(dosFolder, paths.nodeInformationPath);
    if (node.nodeDirectory.empty()) {
      error = "vexwatch: " + where + ": the record names no node directory";
      return std::nullopt;
    }
    where = configArgument + ": node directory " + node.nodeDirectory;
    node.hostNodeDirectory = dos::ResolveDosPath(FromFolder(dosFolder, node.nodeDirectory), env).hostPath;
    where = configArgument + ": display directory " + node.displayDirectory;
    node.hostDisplayDirectory =
        dos::ResolveDosPath(FromFolder(dosFolder, node.displayDirectory), env).hostPath;
    node.build = BuildCommand{builder, {name}, folder};
    return node;
  } catch (const dos::DosError& e) {
    error = "vexwatch: " + where + ": " + dos::DescribeFailure(e);
    return std::nullopt;
  }
}

}  // namespace vexlor::watch
