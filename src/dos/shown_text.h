// Texts from files and paths, shown in a message: they may hold any byte,
// so control bytes are shown as \xNN and a message stays one line on any
// terminal or log.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::dos {

void AppendShown(std::string& line, std::string_view text);
std::string Shown(std::string_view text);

}  // namespace vexlor::dos
