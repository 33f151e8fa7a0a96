#include "builder/diagnostics.h"

namespace vexlor::builder {
namespace {

std::string Line(std::string_view prefix, std::string_view step, const std::string& dosPath,
                 const std::string& hostPath, const std::string& cause) {
  std::string line(prefix);
  std::string_view separator;
  auto part = [&](std::string_view text) {
    if (text.empty()) return;
    line.append(separator);
    line.append(text);
    separator = " ";
  };
  part(step);
  part(dosPath);
  if (!hostPath.empty()) part("(" + hostPath + ")");
  if (!separator.empty()) line.append(": ");
  line.append(cause);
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

std::string HostPathForMessage(dos::FileSystem& fs, const std::string& dosPath) {
  if (dosPath.empty()) return {};
  try {
    return fs.HostPathOf(dosPath);
  } catch (const dos::DosError&) {
    return {};  // an unmapped drive or a bad name: the cause tells
  }
}

std::string HostPathForMessage(dos::FileSystem& fs, const dos::DosError& e) {
  return e.hostPath().empty() ? HostPathForMessage(fs, e.dosPath()) : e.hostPath();
}

}  // namespace vexlor::builder
