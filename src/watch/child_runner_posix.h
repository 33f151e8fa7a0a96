// The Linux child runner: fork and exec of the builder, its standard output
// and error kept in unnamed memory files (no pipe to drain, so a talkative
// build never blocks), ended through SIGCHLD.
#pragma once

#include <chrono>
#include <memory>

#include "watch/child_runner.h"
#include "watch/handshake_files.h"

namespace vexlor::watch {

// A build still running after `limit` is killed and reported as failed.
std::unique_ptr<ChildRunner> MakePosixChildRunner(std::chrono::milliseconds limit = kBuildLimit);

}  // namespace vexlor::watch
