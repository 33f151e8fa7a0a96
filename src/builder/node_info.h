// The node information file: the first 20 lines describe the caller on line.
#pragma once

#include <string>

#include "dos/file_system.h"
#include "layout/node_lines.h"

namespace vexlor::builder {

// Longer level texts can name no file; past this much, only what matters for
// the failure is kept, so a huge line costs no memory.
constexpr size_t kMaxLevelTextKept = 64 * 1024;

struct NodeInfo {
  double userNumber = 0;      // line 1
  double callerLevel = 0;     // line 4
  std::string levelText;      // line 4 exactly as read
  bool levelTextCut = false;  // line 4 was longer than kMaxLevelTextKept
};

// Reads the host's 20 lines (layout/node_lines.h); a missing line is a failure (fatal line), a missing file
// code 53. Lines other than 1 and 4 are read but not kept.
NodeInfo ReadNodeInfo(dos::FileSystem& fs, const std::string& dosPath);

}  // namespace vexlor::builder
