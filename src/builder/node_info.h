// The node information file: the first 20 lines describe the caller on line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"

namespace vexlor::builder {

constexpr int kNodeInfoLines = 20;

struct NodeInfo {
  std::vector<std::string> lines;  // lines 1 to 20, without line ends

  double userNumber() const;
  double callerLevel() const;
  const std::string& levelText() const { return lines[3]; }
};

// Splits DOS text into at most `limit` lines: CR ends a line and takes one LF
// after it; a lone LF is text; NUL is dropped; 0x1A or the end ends the data.
// Fewer lines come back when the data ends first.
std::vector<std::string> SplitNodeLines(std::string_view data, int limit);

// Reads 20 lines; a missing line is a failure (fatal line), a missing file
// code 53.
NodeInfo ReadNodeInfo(dos::FileSystem& fs, const std::string& dosPath);

}  // namespace vexlor::builder
