// The Linux event source: one inotify descriptor for every node directory,
// and a signalfd for the stop signals and the end of child processes.
#pragma once

#include <memory>

#include "watch/event_source.h"

namespace vexlor::watch {

// Blocks SIGTERM, SIGINT, SIGHUP and SIGCHLD for the calling process (they
// arrive through the source from then on). `retry` is how often a vanished
// node directory is looked for again, a watch the system refused asked for
// again, and at least how often a watched folder is checked to be still the
// folder its path names.
std::unique_ptr<EventSource> MakeInotifyEventSource(
    std::chrono::milliseconds retry = std::chrono::milliseconds(500));

}  // namespace vexlor::watch
