// The Windows event source: ReadDirectoryChangesW on every node directory,
// the console's control handler for the stop requests, and the child
// runner's event for the end of a build.
#pragma once

#include <chrono>
#include <memory>

#include "watch/event_source.h"

namespace vexlor::watch {

// Takes Ctrl-C, Ctrl-Break, closing the console, logging off and shutting
// down as requests to stop (they arrive through the source from then on).
// `retry` is how often a vanished node directory is looked for again.
std::unique_ptr<EventSource> MakeWin32EventSource(
    std::chrono::milliseconds retry = std::chrono::milliseconds(500));

}  // namespace vexlor::watch
