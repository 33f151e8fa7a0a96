// How one run shares its work among threads, decided once from the record
// counts before either catalog is read. Every step is given the run's
// workers or a single thread by this plan; none decides for itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlor::builder {

struct RunPlan {
  size_t threads = 1;  // the run's threads, the calling one included
  // The steps done by all of them; every other step runs on the calling
  // thread alone.
  bool readFileAreasShared = false;
  bool orderFileAreasShared = false;
  bool writeFileAreaMenuShared = false;
};

// `processors`: those this process may run on.
RunPlan PlanRun(int16_t conferenceCount, int16_t fileAreaCount, size_t processors);

}  // namespace vexlor::builder
