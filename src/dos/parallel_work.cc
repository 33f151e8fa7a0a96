#include "dos/parallel_work.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vexlor::dos {
namespace {

// More threads gained nothing measurable on a 20 MiB catalog, and a board
// may have several nodes building at once.
constexpr size_t kMaxWorkers = 6;

size_t ProcessorsAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// Set on the threads while they run tasks: a ParallelFor from inside a task
// runs in line.
thread_local bool tInTask = false;

struct Job {
  const std::function<void(size_t)>* task = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> failedAt{SIZE_MAX};
  std::mutex failureMutex;
  std::exception_ptr failure;

  // Takes tasks in index order until none are left; a task above a failed
  // one is not started, as a loop in order would never have reached it.
  void RunTasks() {
    tInTask = true;
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count || i > failedAt.load(std::memory_order_relaxed)) break;
      try {
        (*task)(i);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (i < failedAt.load(std::memory_order_relaxed)) {
          failedAt.store(i, std::memory_order_relaxed);
          failure = std::current_exception();
        }
      }
    }
    tInTask = false;
  }
};

// Keeps a new helper off the processor of the thread that makes it, which
// goes on working there. A thread placed behind it (as a new or woken thread
// may be, beside the one that made or woke it) waits up to a time slice
// before it runs: here the first helper first ran 0.6 to 4.9 ms after it was
// made, 0.6 to 0.9 ms once kept off. The helpers it makes inherit the mask.
void KeepOffThisProcessor(std::thread& helper) {
#if defined(__linux__)
  cpu_set_t set;
  int here = sched_getcpu();
  if (here < 0 || sched_getaffinity(0, sizeof set, &set) != 0 || !CPU_ISSET(here, &set) || CPU_COUNT(&set) < 2) return;
  CPU_CLR(here, &set);
  pthread_setaffinity_np(helper.native_handle(), sizeof set, &set);  // a hint: failing, it changes nothing
#else
  (void)helper;
#endif
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Helpers made once and kept for the rest of the run. The first one makes
// the others, so the thread that starts them waits for one thread only.
// The pool is never destroyed: helpers still waiting at exit touch nothing
// that goes away.
class Pool {
 public:
  static Pool& Get() {
    static Pool& pool = *new Pool;
    started_.store(true, std::memory_order_relaxed);
    return pool;
  }
  static bool Started() { return started_.load(std::memory_order_relaxed); }

  void Run(Job& job) {
    {
      std::lock_guard lock(mutex_);
      job_.store(&job);
      generation_.fetch_add(1);
      if (sleepers_ > 0) wake_.notify_all();
    }
    job.RunTasks();
    job_.store(nullptr);
    // A helper that joined before the store above is finishing a task:
    // a short wait, spent spinning. (Helpers themselves sleep between
    // jobs: spinning threads slowed whole runs down where processors are
    // shared.)
    while (busy_.load() != 0) CpuRelax();
  }

 private:
  Pool() {
    size_t helpers = WorkerCount() - 1;
    try {
      std::thread first([this, helpers] {
        for (size_t i = 1; i < helpers; ++i) {
          try {
            std::thread([this] { Serve(); }).detach();
          } catch (const std::system_error&) {
            break;  // fewer helpers: the tasks still all run
          }
        }
        Serve();
      });
      KeepOffThisProcessor(first);
      first.detach();
    } catch (const std::system_error&) {
      // No helpers: the calling thread runs every task.
    }
  }

  void Serve() {
    uint64_t seen = 0;
    while (true) {
      {
        std::unique_lock lock(mutex_);
        ++sleepers_;
        wake_.wait(lock, [&] { return generation_.load() != seen; });
        --sleepers_;
        seen = generation_.load();
      }
      // Joined first, then the job looked at: the caller clears the job
      // before it waits for those that joined, so a job seen here is alive.
      busy_.fetch_add(1);
      if (Job* job = job_.load()) job->RunTasks();
      busy_.fetch_sub(1);
    }
  }

  static inline std::atomic<bool> started_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t sleepers_ = 0;  // guarded by mutex_
  std::atomic<uint64_t> generation_{0};
  std::atomic<Job*> job_{nullptr};
  std::atomic<int> busy_{0};
};

}  // namespace

size_t WorkerCount() {
  static const size_t count = std::min(kMaxWorkers, ProcessorsAvailable());
  return count;
}

void StartWorkers() {
  if (WorkerCount() > 1) Pool::Get();
}

bool WorkersStarted() { return WorkerCount() > 1 && Pool::Started(); }

void ParallelFor(size_t count, const std::function<void(size_t)>& task) {
  if (count <= 1 || tInTask || WorkerCount() == 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Job job;
  job.task = &task;
  job.count = count;
  Pool::Get().Run(job);
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace vexlor::dos
