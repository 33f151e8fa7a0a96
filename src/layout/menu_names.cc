/*
 * Builds the path of a level's menu file, after checking the level text byte by byte; the first
 * byte a file name may not hold raises an error instead.
 */
#include "layout/menu_names.h"

#include <string_view>

#include "dos/error.h"

namespace vexlor::layout {

namespace {

// Without the cast, a code page byte such as 0x82 would be negative where char is signed, and
// would count as below 0x20.
bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

}  // namespace

bool IsBadLevelByte(char c) {
  return IsControlByte(c) || std::string_view("\\/:*?<>|\"").find(c) != std::string_view::npos;
}

std::string BadLevelCharacter(const std::string& levelText) {
  for (char c : levelText) {
    if (IsBadLevelByte(c)) return IsControlByte(c) ? "a control character" : std::string{'"', c, '"'};
  }
  return {};
}

std::string MenuFilePath(const std::string& displayDirectory, const std::string& prefix,
                         const std::string& levelText) {
  std::string bad = BadLevelCharacter(levelText);
  if (!bad.empty()) {
    std::string level = levelText.size() > 40 ? levelText.substr(0, 40) + "..." : levelText;
    dos::Raise(dos::kBadFileName, "the caller level \"" + level + "\" (line 4 of the node information file) holds " +
                                      bad + ", which no file name may hold");
  }
  return displayDirectory + prefix + levelText + ".BBS";
}

}  // namespace vexlor::layout
