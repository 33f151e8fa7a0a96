#include "builder/run_plan.h"

#include <algorithm>

#include "builder/catalogs.h"

namespace vexlor::builder {
namespace {

// Starting, waking and joining helpers costs about half a millisecond, as
// much as they save on a catalog this long; a conference catalog (at most
// 3,276 records, 0.8 MiB) never reaches it.
constexpr int64_t kSharedFileAreaBytes = 8 * 1024 * 1024;
// More threads gain nothing on the largest catalogs, and a board may have
// several nodes building at once.
constexpr size_t kMaxThreads = 6;
// The in-place sort shares out this many names; fewer are ordered faster
// by the stable sort of rows on one thread.
constexpr int16_t kSharedOrderAreas = 12000;
// A menu of this many entries is six 64 KiB pieces.
constexpr int16_t kSharedMenuAreas = 8367;

}  // namespace

RunPlan PlanRun(int16_t conferenceCount, int16_t fileAreaCount, size_t processors) {
  (void)conferenceCount;
  RunPlan plan;
  if (int64_t{fileAreaCount} * kFileAreaRecordLength < kSharedFileAreaBytes || processors < 2) return plan;
  plan.threads = std::min(kMaxThreads, processors);
  plan.readFileAreasShared = true;
  plan.orderFileAreasShared = fileAreaCount >= kSharedOrderAreas;
  plan.writeFileAreaMenuShared = fileAreaCount >= kSharedMenuAreas;
  return plan;
}

}  // namespace vexlor::builder
