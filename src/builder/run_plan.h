// How one run shares its work among threads, decided once from the record
// counts before either catalog is read. Every step that can share its work
// is handed the run's workers or a single thread by this plan; none
// decides for itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlor::builder {

struct RunPlan {
  size_t threads = 1;  // the most the run uses, the calling one included
  // The file-area catalog is read by the threads, unless it maps in large
  // pages; they then start at once, to be ready when it is read.
  bool readFileAreasShared = false;
  // Listed file areas from which the threads order them, and from which
  // they write their menu.
  size_t sharedOrderFrom = SIZE_MAX;
  size_t sharedMenuFrom = SIZE_MAX;
};

// `processors`: those this process may run on.
RunPlan PlanRun(int16_t conferenceCount, int16_t fileAreaCount, size_t processors);

}  // namespace vexlor::builder
