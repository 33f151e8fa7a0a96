// The words of the service's log: each function makes the text of one kind
// of line, so that the service (service.cc) says what happened and this file
// how it reads. A line is "WHO: TEXT", WHO the node's configuration or
// "vexwatch"; control bytes are shown escaped (LogLine).
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error.h"
#include "dos/host_folder.h"
#include "watch/served_node.h"

namespace vexlor::watch::service_log {

// One whole line, its newline included, with the bytes a terminal would act
// on shown as \xNN.
std::string LogLine(std::string_view who, std::string_view text);

// A file failure as the log says it: the host file and the cause.
std::string Why(const dos::DosError& e);
// Any failure: a file failure as above, else its own words.
std::string Why(const std::exception& e);
// What the service was doing for a node when something failed, and the line
// that says so.
inline constexpr std::string_view kReadingNodeFile = "reading the node information file";
inline constexpr std::string_view kLookingForRequest = "looking for a request";
inline constexpr std::string_view kTakingRequest = "taking the request";
std::string WhileDoing(std::string_view doing, std::string_view why);

// What the service removed of what a stopped service (or build) left.
std::string RemovedAfterStoppedService(const std::string& folder, const std::vector<std::string>& names);
std::string RemovedAfterStoppedBuild(const std::string& folder, const std::vector<std::string>& names);

// The node directory: gone after it was there, missing from the start (with
// `hint`, which may be empty), refused a watch, watched again.
std::string NodeDirectoryGone(const ServedNode& node);
std::string NodeDirectoryMissing(const ServedNode& node, std::string_view hint);
std::string NodeDirectoryRefused(const ServedNode& node, std::string_view detail);
std::string DisplayDirectoryRefused(const ServedNode& node, std::string_view detail);
std::string WatchingNodeDirectory(const ServedNode& node);
// Said before NodeDirectoryMissing's mend where the board is in the /tmp that
// systemd's PrivateTmp= hides.
std::string PrivateTmpHint();

// Told to stop; `grace` while builds still run.
std::string Stopping(std::optional<std::chrono::milliseconds> grace);

// Something other than a file where the request belongs.
std::string NotARequest(const std::string& path, dos::EntryKind kind);
std::string CannotKeepRequest(std::string_view why);
std::string RequestTakenBeforeStop();

// Why a build answers nobody, though a request asked for it (said in its
// line, in brackets).
std::string AnsweredByNextBuild();
std::string AnsweredAtLimit();
std::string NodeFileChanged();

std::string CannotStartBuild(std::string_view why);

// The menus a build wrote, and those it found with the same bytes.
std::string MenusWritten(const std::vector<std::string>& written, const std::vector<std::string>& unchanged);

// One build's line; its times to a tenth of a millisecond.
struct BuildLine {
  std::string user;
  std::string level;
  std::string menus;  // MenusWritten's words
  int status = 0;
  std::chrono::milliseconds stoppedAfter{0};  // nonzero: stopped at the limit
  std::chrono::steady_clock::duration took{};
  // For a build that answers its caller: how long after the request, or
  // the request's age where it was left longer than DOS waits.
  bool answers = false;
  std::optional<std::chrono::steady_clock::duration> afterRequest;
  std::optional<std::chrono::nanoseconds> leftFor;
  std::string answeredElsewhere;  // for one that answers nobody; empty: the node file changed
};
std::string BuildText(const BuildLine& line);

// The last console line of a builder that said nothing on standard error;
// empty when it printed nothing.
std::string BuilderSaid(const std::string& output);

std::string CannotWriteFlag(std::string_view why);
std::string CannotRemoveAnswered(std::string_view why);
std::string AnsweredFailed(std::optional<std::chrono::steady_clock::duration> afterRequest, std::string_view why);
// Why a request is answered FAILED at the limit.
std::string NoMenusWithin(std::chrono::milliseconds limit, bool running, const std::string& displayDirectory);

std::string BuildStoppedUnfinished();
std::string StoppedBeforeAnswer();

// An age as a sysop reads it.
std::string AgeText(std::chrono::nanoseconds age);

}  // namespace vexlor::watch::service_log
