/*
 * Composes the wording of the service's log and keeps no state: the functions return new strings
 * and write to no stream. Callers build a text from small pieces, some of which are made to fit
 * into others: MenusWritten's words go into a BuildLine, NoMenusWithin's into AnsweredFailed, and
 * PrivateTmpHint's into NodeDirectoryMissing. Paths, levels and builder output are joined as they
 * come, control bytes included. LogLine is the step that escapes them and ends the line, so it has
 * to come last, once the text is complete.
 */
#include "watch/service_log.h"

#include <sstream>

#include "dos/shown_text.h"
#include "watch/handshake_files.h"

namespace vexlor::watch::service_log {
namespace {

// Fractions are cut off, not rounded: 4000.9 ms reads "4000".
std::string Milliseconds(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// To a tenth of a millisecond, rounded down as whole milliseconds are: a
// build takes about one.
std::string TenthsOfMilliseconds(std::chrono::steady_clock::duration d) {
  // Counting in microseconds first keeps the tenth that a cast to milliseconds would lose: 1290 us
  // gives 12 tenths, printed as "1.2".
  auto tenths = std::chrono::duration_cast<std::chrono::microseconds>(d).count() / 100;
  // Below zero both the quotient and the remainder would carry a sign, so that -15 tenths would
  // read "-1.-5"; they are shown as "0.0".
  if (tenths < 0) tenths = 0;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The words fit between "is" and ", not a request" in NotARequest, so they carry their own
// article.
std::string KindWords(dos::EntryKind kind) {
  switch (kind) {
    case dos::EntryKind::kFolder: return "a folder";
    case dos::EntryKind::kLink: return "a link";
    default: return "no regular file";
  }
}

// Separates names with one space and puts none before the first; an empty list gives an empty
// text.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Gives the directory under both its names, as DOS and as the host know it, since the record holds
// the one and the watch needs the other.
std::string NodeDirectoryText(const ServedNode& node) {
  return "node directory " + node.nodeDirectory + " (" + node.hostNodeDirectory + ")";
}

}  // namespace

// The newline is added after the escaping, so it is the line's real end, while a tab inside a
// level such as "2\t0" is shown as 2\x090 and the event stays on one line.
std::string LogLine(std::string_view who, std::string_view text) {
  std::string line;
  dos::AppendShown(line, who);
  line += ": ";
  dos::AppendShown(line, text);
  line += '\n';
  return line;
}

std::string Why(const dos::DosError& e) {
  std::string cause = dos::DescribeFailure(e);
  // Without a host path the cause stands alone, so that the text does not start with a bare colon.
  return e.hostPath().empty() ? cause : e.hostPath() + ": " + cause;
}

std::string Why(const std::exception& e) {
  // The cast looks at the object's real type, so a DosError caught as a plain std::exception still
  // names its file. In pointer form it gives null for other failures instead of throwing, and
  // passing *file picks the DosError overload, so this does not call itself.
  const auto* file = dynamic_cast<const dos::DosError*>(&e);
  return file ? Why(*file) : e.what();
}

std::string WhileDoing(std::string_view doing, std::string_view why) {
  return std::string(doing) + ": " + std::string(why);
}

std::string RemovedAfterStoppedService(const std::string& folder, const std::vector<std::string>& names) {
  return "removed what a stopped service left in " + folder + ": " + Joined(names);
}

std::string RemovedAfterStoppedBuild(const std::string& folder, const std::vector<std::string>& names) {
  return "removed what a stopped build left in " + folder + ": " + Joined(names);
}

std::string NodeDirectoryGone(const ServedNode& node) {
  return NodeDirectoryText(node) + " is gone; watching for it to come back";
}

// The hint is put straight before "if the record's", so one that is not empty must end in its own
// "; ", as PrivateTmpHint does.
std::string NodeDirectoryMissing(const ServedNode& node, std::string_view hint) {
  return NodeDirectoryText(node) + " is missing: no such folder; " + std::string(hint) +
         "if the record's node directory is mistyped, mend it with vexcfg; otherwise it is watched once it appears";
}

std::string NodeDirectoryRefused(const ServedNode& node, std::string_view detail) {
  return NodeDirectoryText(node) + " is not watched, so its logons are not answered: " + std::string(detail) +
         "; asked for again until granted, and the node served then";
}

std::string DisplayDirectoryRefused(const ServedNode& node, std::string_view detail) {
  return "display directory " + node.displayDirectory + " (" + node.hostDisplayDirectory +
         ") is not watched: " + std::string(detail) + "; a view's links follow its new names once the watch is granted";
}

std::string WatchingNodeDirectory(const ServedNode& node) { return "watching " + NodeDirectoryText(node); }

std::string PrivateTmpHint() {
  return "under systemd this service has a /tmp of its own (PrivateTmp=yes): keep the board elsewhere; ";
}

// Without a grace the text is the bare word "stopping"; a grace of zero still counts as given.
std::string Stopping(std::optional<std::chrono::milliseconds> grace) {
  return std::string("stopping") + (grace ? " once the running builds end (at most " + SecondsText(*grace) + ")" : "");
}

std::string NotARequest(const std::string& path, dos::EntryKind kind) {
  return path + " is " + KindWords(kind) + ", not a request: left as it is, and no build made for it";
}

std::string CannotKeepRequest(std::string_view why) {
  return "cannot keep the request until it is answered: " + std::string(why);
}

std::string RequestTakenBeforeStop() { return "a request taken before vexwatch stopped is answered now"; }

// This and the next two texts end a build's line through BuildText, which puts a space before
// them; the brackets are therefore part of the words.
std::string AnsweredByNextBuild() { return "(a newer request is answered by the next build)"; }

std::string AnsweredAtLimit() { return "(its caller was answered FAILED at the time limit)"; }

std::string NodeFileChanged() { return "(" + std::string(kNodeFileName) + " changed)"; }

std::string CannotStartBuild(std::string_view why) { return "cannot start the build: " + std::string(why); }

// Names within a list are parted by spaces and the two lists by a comma, as in "DIRS20.BBS,
// MSG20.BBS unchanged". With nothing written the unchanged names are left out: the text is
// "unchanged" if there were some and "none" if not.
std::string MenusWritten(const std::vector<std::string>& written, const std::vector<std::string>& unchanged) {
  if (written.empty()) return unchanged.empty() ? "none" : "unchanged";
  return Joined(written) + (unchanged.empty() ? "" : ", " + Joined(unchanged) + " unchanged");
}

// Every build gets user, level, menus, ending and duration; what follows depends on whom it
// answers. A request's age (leftFor) takes precedence over afterRequest, and with neither set the
// line ends after the duration. A build of 1290 us that ended well reads "..., status 0, 1.2 ms,
// answered 1.2 ms after the request".
std::string BuildText(const BuildLine& b) {
  // A build the runner stopped at its limit has no status of its own.
  std::string ending = b.stoppedAfter.count() > 0 ? "stopped after " + SecondsText(b.stoppedAfter)
                                                  : "status " + std::to_string(b.status);
  std::string line = "user " + b.user + ", level " + b.level + ", menus " + b.menus + ", " + ending + ", " +
                     TenthsOfMilliseconds(b.took) + " ms";
  // Returning here means that leftFor and afterRequest count only for a build that answers its
  // caller.
  if (!b.answers) return line + " " + (b.answeredElsewhere.empty() ? NodeFileChanged() : b.answeredElsewhere);
  if (b.leftFor) {
    // DOS gave up on it long ago.
    line += ", answered a request left " + AgeText(*b.leftFor) + " before, longer than the " +
            std::to_string(kDefaultWaitSeconds) + " s DOS waits: it was made while the service was not running";
  } else if (b.afterRequest) {
    line += ", answered " + TenthsOfMilliseconds(*b.afterRequest) + " ms after the request";
  }
  return line;
}

// Keeps overwriting `last` with the newest line that has something in it, so blank lines at the
// end of the output do not hide the message before them.
std::string BuilderSaid(const std::string& output) {
  std::string last;
  std::istringstream lines(output);
  // getline splits at '\n' alone, so DOS line ends leave a '\r' on each line; a line holding
  // nothing else becomes empty once that is stripped and is passed over.
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\a')) line.pop_back();
    if (!line.empty()) last = line;
  }
  return last.empty() ? "" : "vexlor said: " + last;
}

std::string CannotWriteFlag(std::string_view why) { return "cannot write the ready flag: " + std::string(why); }

std::string CannotRemoveAnswered(std::string_view why) {
  return "cannot remove the request answered: " + std::string(why);
}

// Both additions are optional: an unknown time and an empty reason are left out along with their
// punctuation.
std::string AnsweredFailed(std::optional<std::chrono::steady_clock::duration> afterRequest, std::string_view why) {
  std::string line = "answered FAILED";
  if (afterRequest) line += " " + Milliseconds(*afterRequest) + " ms after the request";
  if (!why.empty()) line += ": " + std::string(why);
  return line;
}

// Worded as the reason AnsweredFailed puts after its colon. The display directory is named only
// for a build that has not started, since that is what it waits for.
std::string NoMenusWithin(std::chrono::milliseconds limit, bool running, const std::string& displayDirectory) {
  std::string where = running ? "its build is still running" : "its build still waits for another in " + displayDirectory;
  return "no menus within " + SecondsText(limit) + " of the request, as " + where;
}

std::string BuildStoppedUnfinished() { return "its build is stopped unfinished"; }

std::string StoppedBeforeAnswer() {
  return "stopped before its request was answered: answered when vexwatch starts again";
}

// Cuts to whole seconds, then drops the finer unit as the age grows: 119 s stays "119 s", 300 s is
// "5 min 0 s", and 7325 s is "2 h 2 min", its last 5 s left out.
std::string AgeText(std::chrono::nanoseconds age) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(age).count();
  if (s < 120) return std::to_string(s) + " s";
  if (s < 2 * 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace vexlor::watch::service_log
