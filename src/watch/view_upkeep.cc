/*
 * Works out, from names alone and touching no file, the steps that KeepViewFolder then carries out
 * on the view's folder.
 */
#include "watch/view_upkeep.h"

#include <set>

namespace vexlor::watch {
namespace {

// Only ASCII a to z change, so msg20.bbs and MSG20.BBS compare equal, while other bytes must match
// exactly.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return folded;
}

}  // namespace

std::vector<UpkeepStep> PlanUpkeep(const std::vector<std::pair<std::string, OwnEntry>>& own,
                                   const std::vector<std::string>& shared) {
  // What is not ours hides the shared entry of that name in any case: DOS
  // would see two files of one name.
  std::set<std::string> hidden;
  for (const auto& [name, entry] : own) {
    if (entry == OwnEntry::kForeign) hidden.insert(Folded(name));
  }
  std::set<std::string> wanted;
  for (const std::string& name : shared) {
    if (!name.empty() && name[0] != '.' && !hidden.count(Folded(name))) wanted.insert(name);
  }
  std::vector<UpkeepStep> removals, renewals;
  for (const auto& [name, entry] : own) {
    if (entry == OwnEntry::kForeign) continue;
    auto it = wanted.find(name);
    // Also true while the shared file still exists but is hidden: a foreign MSG20.BBS gets our own
    // msg20.bbs removed.
    if (it == wanted.end()) {
      removals.push_back({UpkeepStep::kRemove, name});
      continue;
    }
    if (entry == OwnEntry::kStale) renewals.push_back({UpkeepStep::kRenew, name});
    // Current or stale, the name is taken out, so what remains in the set has no entry yet and is
    // added below.
    wanted.erase(it);
  }
  std::vector<UpkeepStep> steps = std::move(removals);
  steps.insert(steps.end(), renewals.begin(), renewals.end());
  for (const std::string& name : wanted) steps.push_back({UpkeepStep::kAdd, name});
  return steps;
}

}  // namespace vexlor::watch
