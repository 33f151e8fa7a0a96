// What the Windows child runner tells the event source: each end of a
// build is signalled through ChildEndedEvent, so the source wakes for it.
#pragma once

#include <windows.h>

namespace vexlor::watch {

// Set (auto-reset) whenever a build started by a Win32 child runner ends.
HANDLE ChildEndedEvent();

}  // namespace vexlor::watch
