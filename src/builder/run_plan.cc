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

}  // namespace

RunPlan PlanRun(int16_t conferenceCount, int16_t fileAreaCount, size_t processors) {
  RunPlan plan;
  int64_t fileAreaBytes = int64_t{fileAreaCount} * kFileAreaRecordLength;
  if (fileAreaBytes < kSharedReadBytes || processors < 2) return plan;
  plan.threads = std::min(kMaxThreads, processors);
  plan.readFileAreasShared = true;
  plan.sharedOrderFrom = kSharedOrderNames;
  if (int64_t{conferenceCount} * kConferenceRecordLength + fileAreaBytes >= kSharedMenuBytes) {
    plan.sharedMenuFrom = kSharedMenuEntries;
  }
  return plan;
}

}  // namespace vexlor::builder
