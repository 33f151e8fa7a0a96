/*
 * Looks names up in a folder with ASCII case ignored, preferring the exact spelling, and formats
 * time limits for messages.
 */
#include "watch/handshake_files.h"

#include <sstream>

namespace vexlor::watch {

// Dividing as double keeps fractions: 1500 ms gives "1.5 s", 2000 ms "2 s".
std::string SecondsText(std::chrono::milliseconds limit) {
  std::ostringstream out;
  out << static_cast<double>(limit.count()) / 1000 << " s";
  return out.str();
}

bool SameNameCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside a-z must match exactly, accented letters included.
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string FindEntry(const dos::HostFolder& folder, std::string_view name, dos::EntryKind* kind) {
  std::string exact(name);
  dos::EntryKind exactKind = folder.Kind(exact);
  if (kind) *kind = exactKind;
  if (exactKind != dos::EntryKind::kNone) return exact;
  std::string best;
  for (const std::string& found : folder.Names()) {
    // The smallest match in byte order wins, whatever order Names() lists them in.
    if (SameNameCaseBlind(found, name) && (best.empty() || found < best)) best = found;
  }
  if (kind && !best.empty()) *kind = folder.Kind(best);
  return best;
}

}  // namespace vexlor::watch
