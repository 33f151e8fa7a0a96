/*
 * Matches names without regard to ASCII case and uses that to find a directory's entry on a host
 * whose file names may be case-sensitive.
 */
#include "watch/handshake_files.h"

#include <filesystem>
#include <system_error>

namespace vexlor::watch {

bool SameNameCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string FindEntry(const std::string& directory, std::string_view name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exact = fs::path(directory) / std::string(name);
  if (fs::exists(exact, ec)) return exact.string();
  std::string best;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    std::string found = entry.path().filename().string();
    // Of several matches the smallest byte-wise wins, whatever order the directory lists them in:
    // Vexlor.req (V is 86) before vexlor.req (v is 118).
    if (SameNameCaseBlind(found, name) && (best.empty() || found < best)) best = found;
  }
  return best.empty() ? std::string() : (fs::path(directory) / best).string();
}

}  // namespace vexlor::watch
