/*
 * Composes the one-line messages and refusal causes as strings and prints none of them. Failure
 * and warning lines share one helper, so they differ only in their prefix; it passes the step, the
 * paths and the cause through AppendShown and ends the line with LF. HostPathForMessage gives an
 * empty string when the mapping raises a DosError, and the helper drops empty parts, so its result
 * can go straight in as the host path.
 */
#include "builder/diagnostics.h"

#include "dos/error.h"
#include "dos/shown_text.h"

namespace vexlor::builder {
namespace {

using dos::AppendShown;

// Paths and level texts come from files and may hold any byte.
std::string Line(std::string_view prefix, std::string_view step, const std::string& dosPath,
                 const std::string& hostPath, const std::string& cause) {
  std::string line(prefix);
  std::string_view separator;
  auto part = [&](std::string_view text) {
    if (text.empty()) return;
    line.append(separator);
    AppendShown(line, text);
    // Still empty means no part has been written: the first part then gets no extra blank after
    // the prefix, and with no parts at all the cause follows the prefix without ": ".
    separator = " ";
  };
  part(step);
  part(dosPath);
  if (!hostPath.empty()) part("(" + hostPath + ")");
  if (!separator.empty()) line.append(": ");
  AppendShown(line, cause);
  line.push_back('\n');
  return line;
}

}  // namespace

std::string DiagnosticLine(std::string_view step, const std::string& dosPath, const std::string& hostPath,
                           const std::string& cause) {
  return Line("vexlor: ", step, dosPath, hostPath, cause);
}

std::string WarningLine(std::string_view step, const std::string& dosPath, const std::string& hostPath,
                        const std::string& cause) {
  return Line("vexlor: warning: ", step, dosPath, hostPath, cause);
}

std::string DebugLine(std::string_view text) {
  std::string line = "vexlor: debug: ";
  AppendShown(line, text);
  line.push_back('\n');
  return line;
}

std::string HostPathForMessage(dos::FileSystem& fs, const std::string& dosPath) {
  if (dosPath.empty()) return {};
  try {
    return fs.HostPathOf(dosPath);
  } catch (const dos::DosError&) {
    return {};  // an unmapped drive or a bad name: the cause tells
  }
}

std::string RefusalCause(const config::ConfigFileRead& read) {
  std::string cause;
  // The order matters: the signature is quoted only once a whole record is known to have been
  // read, and a missing file is not reported as empty.
  if (read.missing) {
    cause = "file not found";
  } else if (read.bytesRead == 0) {
    cause = "the file is empty";
  } else if (read.bytesRead < config::kRecordSize) {
    cause = "the file has " + std::to_string(read.bytesRead) + (read.bytesRead == 1 ? " byte" : " bytes") +
            ", too few for a configuration record of " + std::to_string(config::kRecordSize);
  } else {
    cause = "not a configuration record: it starts with " + std::to_string(read.record.signature) +
            " where a record has its version number " + std::to_string(config::kSignature);
  }
  return cause + "; make it with vexcfg";
}

}  // namespace vexlor::builder
