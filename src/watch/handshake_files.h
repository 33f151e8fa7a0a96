// The files of the logon handshake in a node directory, and how their names
// are matched: the host side writes them from DOS in capitals, but a name is
// compared with letters folded, as DOS itself would.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "dos/host_folder.h"

namespace vexlor::watch {

// Written from DOS by the wait program when a caller logs on.
inline constexpr std::string_view kRequestName = "VEXLOR.REQ";
// A request is taken by renaming it to this name, and the name removed
// once it is answered: a request taken by a service stopped before it
// could answer is answered when the service starts again.
inline constexpr std::string_view kTakenName = "VEXLOR.TKN";
// Written by vexwatch once the menus are in place; in capitals, so that the
// emulator opens it by name before its directory listing is refreshed. It
// is written under a temporary name first and renamed when complete.
inline constexpr std::string_view kFlagName = "VEXLOR.RDY";
// The host's node information file.
inline constexpr std::string_view kNodeFileName = "QUAREL.SYS";

// What the flag says: the first byte is all the wait program reads.
inline constexpr std::string_view kFlagBuilt = "OK\r\n";
inline constexpr std::string_view kFlagFailed = "FAILED\r\n";

// How long the wait program waits for the flag: the last number on its
// line in VEXLOR.BAT.
inline constexpr int kDefaultWaitSeconds = 5;
// A build still running after this is stopped, and its caller answered
// FAILED, well inside the wait.
inline constexpr std::chrono::milliseconds kBuildLimit{3000};
// A request unanswered this long after it came (its build waiting behind
// another in the same display directory) is answered FAILED, still inside
// the wait.
inline constexpr std::chrono::milliseconds kAnswerLimit{4000};

// A time limit as the log says it: "3 s", "0.5 s".
std::string SecondsText(std::chrono::milliseconds limit);

// ASCII letters folded, every other byte as it is.
bool SameNameCaseBlind(std::string_view a, std::string_view b);

// The entry of `folder` whose name matches `name` case-blind (the exact
// name first, else the first in byte order), whatever kind of entry it
// is; empty when there is none. `kind` gets what it is.
std::string FindEntry(const dos::HostFolder& folder, std::string_view name, dos::EntryKind* kind = nullptr);

}  // namespace vexlor::watch
