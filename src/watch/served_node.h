// A node as vexwatch serves it: what its configuration record says, mapped
// to host paths by the same rules the builder uses.
#pragma once

#include <optional>
#include <string>

#include "dos/file_system.h"
#include "watch/child_runner.h"

namespace vexlor::watch {

struct ServedNode {
  std::string label;                  // the configuration as named on the command line
  std::string configHostPath;
  std::string mainDirectory;          // DOS text, as configured
  std::string nodeDirectory;
  std::string displayDirectory;       // DOS text, as the builder completes it
  std::string nodeInformationPath;    // DOS text of QUAREL.SYS
  std::string hostNodeDirectory;
  std::string hostDisplayDirectory;   // also the key that groups nodes
  BuildCommand build;                 // `vexlor NAME` in the record's folder
  // Its emulator mounts the display directory's drive from the node's view
  // folder (vexwatch --drive-views, see drive_view.h).
  bool driveView = false;
};

// Reads the configuration named `configArgument` on the command line (a
// DOS or host path; on Windows a Windows path, never mapped through the
// drive variables), opened through `fs`, the file system of the files named
// on the command line (dos::MakeCommandLineFileSystem), and derives the node;
// the record's own directories map through `env`. Creates no file. On failure returns nothing and sets
// `error` to a line naming the file and the reason.
std::optional<ServedNode> LoadServedNode(const std::string& configArgument, dos::FileSystem& fs,
                                         const dos::EnvLookup& env, const std::string& builder,
                                         std::string& error);

}  // namespace vexlor::watch
