// How one run shares its work among threads: every decision of it is made
// here, and the run only follows them. The plan is made in steps, each from
// what the run knows by then: the record counts before either catalog is
// read, how the file-area catalog maps where that matters, and the file
// areas the caller's menu lists once the caller's flags are read. Each step
// is a pure function of the plan so far and its facts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlor::builder {

// What the run knows before either catalog is read.
struct RunCounts {
  int16_t conferences = 0;
  int16_t fileAreas = 0;
  size_t processors = 1;  // those this process may run on
};

// What the run knows once the caller's flags are read.
struct ListedFileAreas {
  bool menuBuilt = false;  // the mode word keeps the file-area menu
  size_t count = 0;        // the entries that menu lists for the caller
  int16_t sortFileAreas = 0;  // the record's setting; 1 orders them by name
};

// The steps after the reading that share their work. The order of the file
// areas never shares alone: as many listed names as it takes always make a
// catalog long enough for the menu to share too.
enum class SharedSteps : uint8_t { kNone, kMenu, kOrderAndMenu };

struct RunPlan {
  RunCounts counts;  // what the first step was made from

  // From the counts.
  size_t threads = 1;  // the most the run uses, the calling one included
  // The file-area catalog is long enough for the threads to read it: the
  // run looks how it maps before reading it (PlanFileAreaReading).
  bool looksHowFileAreasMap = false;
  // The file-area menu's listed entries may decide that later steps share:
  // the run counts them once the flags are read (PlanSharedSteps).
  bool countsListedFileAreas = false;

  // From how the file-area catalog maps.
  bool readsFileAreasShared = false;  // in pieces by the threads; else through the map on one thread
  bool helpersStartBeforeReading = false;  // to be ready when the catalog is read

  // From the listed file areas.
  SharedSteps sharedSteps = SharedSteps::kNone;
  // Once the flags are read, the helpers start where they have not yet and
  // have work to come, and end after this many more share-outs (at once
  // with none), so that ending them at the end waits for no wake-up.
  bool helpersStartAfterFlags = false;
  size_t shareOutsAfterFlags = 0;

  bool OrdersFileAreasShared() const { return sharedSteps == SharedSteps::kOrderAndMenu; }
  bool WritesFileAreaMenuShared() const { return sharedSteps != SharedSteps::kNone; }
};

// The first step, from the counts.
RunPlan PlanRun(const RunCounts& counts);
// Where the plan looks how the file-area catalog maps: whether it maps in
// large pages (one thread then reads it fastest through its map).
RunPlan PlanFileAreaReading(RunPlan plan, bool mapsInLargePages);
// Once the caller's flags are read: the steps that share after the reading.
RunPlan PlanSharedSteps(RunPlan plan, const ListedFileAreas& listed);

}  // namespace vexlor::builder
