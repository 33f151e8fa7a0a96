// The names of a level's menus in the display directory.
#pragma once

#include <string>

namespace vexlor::layout {

// display directory + prefix + level text + ".BBS". A level text that would
// steer the file elsewhere or name no valid file is code 64.
std::string MenuFilePath(const std::string& displayDirectory, const std::string& prefix,
                         const std::string& levelText);

// Whether no file name may hold `c`: a control byte or DEL, a separator, a
// drive's colon or a wildcard.
bool IsBadLevelByte(char c);

// The first character of a level text that no file name may hold, in words
// ("\"/\"", "a control character"); empty when there is none.
std::string BadLevelCharacter(const std::string& levelText);

}  // namespace vexlor::layout
