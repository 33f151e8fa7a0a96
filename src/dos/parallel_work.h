// A few helper threads for the work a large catalog brings: reading every
// record and ordering the names. The caller waits at logon while this runs,
// and a board's machine has more than one processor.
#pragma once

#include <cstddef>
#include <functional>

namespace vexlor::dos {

// How many threads ParallelFor runs tasks on, the calling one included: at
// most 6, and never more than the processors this process may use.
size_t WorkerCount();

// Starts the helper threads now, so that they are nearer ready when the
// first ParallelFor comes; the calling thread waits for one thread's start.
void StartWorkers();

// Whether the helper threads have been started (by StartWorkers or a
// ParallelFor): work that only pays when they are ready asks first.
bool WorkersStarted();

// Runs task(i) once for every i in [0, count) on the calling thread and the
// helpers, and returns when all have run. Tasks must not depend on each
// other. When tasks throw, the exception of the lowest index is rethrown,
// the one a loop in order would have met first; tasks above it may not run.
// Called from inside a task, it runs its own tasks in line, in order.
void ParallelFor(size_t count, const std::function<void(size_t)>& task);

}  // namespace vexlor::dos
