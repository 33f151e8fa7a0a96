// A temporary host tree for builder tests: drive C: mapped to a temporary
// folder holding BBS\MWORK, BBS\NODE1, BBS\DISPLAY and a configuration.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "dos/file_system.h"
#include "hostfiles/hostfiles.h"
#include "naive_menu.h"
#include "temp_tree.h"

namespace vexlor::testing {

class HostTree {
 public:
  HostTree();

  TempTree& tree() { return tree_; }
  dos::EnvLookup env() const;
  dos::FileSystem& fs() { return *fs_; }
  // The file system of the files named on a command line, over env().
  dos::FileSystem& commandLineFs() { return *commandLineFs_; }

  // Configured with C:\BBS, C:\BBS\NODE1 and C:\BBS, colours 14/11 and
  // 13/12, no clear screen, no sorting.
  config::ConfigRecord config = DefaultConfig();
  static config::ConfigRecord DefaultConfig();
  void WriteConfig(const std::string& name = "vexlor.cfg");

  void WriteNode(int userNumber, const std::string& levelText);
  void WriteConferences(const std::vector<hostfiles::Conference>& conferences);
  void WriteFileAreas(const std::vector<hostfiles::FileArea>& areas);
  void WriteUsers(const std::vector<hostfiles::UserFlags>& users);

  std::string Menu(const std::string& name) { return tree_.Read("bbs/display/" + name); }

  // How a program's command line names the tree's file `relative`, which is
  // C:\relative in DOS terms: by that DOS path, or on Windows, where the
  // files named on a command line are host paths, by its host path.
  std::string CommandLinePath(const std::string& relative) const;

 private:
  TempTree tree_;
  std::unique_ptr<dos::FileSystem> fs_;
  std::unique_ptr<dos::FileSystem> commandLineFs_;
  size_t conferences_ = 0;
  size_t areas_ = 0;
};

// The builder's two banner lines, as printed.
inline const std::string kBanner =
    "Vexlor v2.0f - message conference and file area menus for Quarel\r\n"
    "Written by the Vexlor developers\r\n";

}  // namespace vexlor::testing
