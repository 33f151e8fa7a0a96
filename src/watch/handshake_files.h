// The files of the logon handshake in a node directory, and how their names
// are matched: the host side writes them from DOS in capitals, but a name is
// compared with letters folded, as DOS itself would.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::watch {

// Written from DOS by the wait program when a caller logs on.
inline constexpr std::string_view kRequestName = "VEXLOR.REQ";
// Written by vexwatch once the menus are in place; in capitals, so that the
// emulator opens it by name before its directory listing is refreshed.
inline constexpr std::string_view kFlagName = "VEXLOR.RDY";
// The flag is written under this name first and renamed when complete.
inline constexpr std::string_view kFlagTempName = "VEXLOR.RD~";
// The host's node information file.
inline constexpr std::string_view kNodeFileName = "QUAREL.SYS";

// What the flag says: the first byte is all the wait program reads.
inline constexpr std::string_view kFlagBuilt = "OK\r\n";
inline constexpr std::string_view kFlagFailed = "FAILED\r\n";

// ASCII letters folded, every other byte as it is.
bool SameNameCaseBlind(std::string_view a, std::string_view b);

// The entry of host directory `directory` whose name matches `name`
// case-blind (the exact name first), or empty when there is none.
std::string FindEntry(const std::string& directory, std::string_view name);

}  // namespace vexlor::watch
