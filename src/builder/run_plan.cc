#include "builder/run_plan.h"

#include <algorithm>

#include "builder/catalogs.h"

namespace vexlor::builder {
namespace {

// A file-area catalog this long may be read by the threads: for a shorter
// one, starting and ending them costs more than they save.
constexpr int64_t kSharedReadBytes = 8 * 1024 * 1024;
// Catalogs this long share out their menu: a shorter one's menu would be
// the threads' only work.
constexpr int64_t kSharedMenuBytes = 12 * 1024 * 1024;
// More threads gain nothing on the largest catalogs, and a board may have
// several nodes building at once.
constexpr size_t kMaxThreads = 6;
// This many names are ordered in place by the threads; fewer are ordered
// faster by the stable sort of rows on one thread.
constexpr size_t kSharedOrderNames = 12000;
// A menu of this many entries is six 64 KiB pieces; a shorter one gains
// nothing from being shared out.
constexpr size_t kSharedMenuEntries = 8367;

// Why the order never shares without the menu.
static_assert(int64_t{kSharedOrderNames} * kFileAreaRecordLength >= kSharedMenuBytes &&
              kSharedOrderNames >= kSharedMenuEntries);

}  // namespace

RunPlan PlanRun(const RunCounts& counts) {
  RunPlan plan;
  plan.counts = counts;
  int64_t fileAreaBytes = int64_t{counts.fileAreas} * kFileAreaRecordLength;
  if (fileAreaBytes < kSharedReadBytes || counts.processors < 2) return plan;
  plan.threads = std::min(kMaxThreads, counts.processors);
  plan.looksHowFileAreasMap = true;
  plan.countsListedFileAreas = true;
  return plan;
}

RunPlan PlanFileAreaReading(RunPlan plan, bool mapsInLargePages) {
  plan.readsFileAreasShared = plan.looksHowFileAreasMap && !mapsInLargePages;
  plan.helpersStartBeforeReading = plan.readsFileAreasShared;
  return plan;
}

RunPlan PlanSharedSteps(RunPlan plan, const ListedFileAreas& listed) {
  const RunCounts& counts = plan.counts;
  int64_t catalogBytes =
      int64_t{counts.conferences} * kConferenceRecordLength + int64_t{counts.fileAreas} * kFileAreaRecordLength;
  bool menu = plan.threads > 1 && listed.menuBuilt && catalogBytes >= kSharedMenuBytes &&
              listed.count >= kSharedMenuEntries;
  bool order = menu && listed.sortFileAreas == 1 && listed.count >= kSharedOrderNames;
  plan.sharedSteps = order ? SharedSteps::kOrderAndMenu : menu ? SharedSteps::kMenu : SharedSteps::kNone;
  plan.shareOutsAfterFlags = size_t{menu} + size_t{order};
  plan.helpersStartAfterFlags = plan.shareOutsAfterFlags > 0 && !plan.helpersStartBeforeReading;
  return plan;
}

}  // namespace vexlor::builder
