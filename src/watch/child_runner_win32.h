// The Windows child runner: CreateProcessW of the builder, its standard
// output and error kept in temporary files (no pipe to drain), each end
// signalled through ChildEndedEvent so the event source wakes for it.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>

#include "watch/child_runner.h"
#include "watch/handshake_files.h"

namespace vexlor::watch {

// A build still running after `limit` is ended and reported as failed.
std::unique_ptr<ChildRunner> MakeWin32ChildRunner(std::chrono::milliseconds limit = kBuildLimit);

// Set (auto-reset) whenever a build started by a Win32 child runner ends.
HANDLE ChildEndedEvent();

}  // namespace vexlor::watch
