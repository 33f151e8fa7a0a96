#include "builder/workers.h"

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
#include <utility>
#include <vector>

namespace vexlor::builder {
namespace {

// Set on a thread while it runs tasks: a ForEach from inside a task runs
// in line.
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
// goes on working there: a thread queued behind its busy maker may wait a
// whole time slice before it first runs. The helpers it makes inherit the
// mask.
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

std::thread StartStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

size_t ProcessorsAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// The helpers sleep between jobs (spinning ones slow a machine whose
// processors are shared) and are woken for each.
class Workers::Pool {
 public:
  Pool(size_t helpers, ThreadStart start) : start_(std::move(start)) {
    try {
      first_ = start_([this, helpers] {
        for (size_t i = 1; i < helpers && !stopping_.load() && !lastJob_.load(); ++i) {
          try {
            others_.push_back(start_([this] { Serve(); }));
          } catch (const std::system_error&) {
            break;  // fewer helpers: the tasks still all run
          }
        }
        Serve();
      });
      KeepOffThisProcessor(first_);
    } catch (const std::system_error&) {
      // No helpers: the calling thread runs every task.
    }
  }

  ~Pool() {
    Finish();
    if (first_.joinable()) first_.join();
    // The first helper made the others before it served: all are listed.
    for (std::thread& helper : others_) helper.join();
  }

  // Idle helpers end now, busy ones once they are idle.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

  // With `last` every helper ends once it has no task of this job left.
  void Run(Job& job, bool last) {
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      if (last) lastJob_.store(true);
      ++generation_;
      if (sleepers_ > 0) wake_.notify_all();
    }
    job.RunTasks();
    // A helper that took the job before it is cleared is finishing its last
    // task; one that comes later finds no job.
    std::unique_lock lock(mutex_);
    job_ = nullptr;
    idle_.wait(lock, [&] { return busy_ == 0; });
  }

 private:
  void Serve() {
    uint64_t seen = 0;
    while (true) {
      Job* job;
      {
        std::unique_lock lock(mutex_);
        ++sleepers_;
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        --sleepers_;
        if (stopping_) return;
        seen = generation_;
        job = job_;
        if (job) ++busy_;
      }
      if (job) {
        job->RunTasks();
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) idle_.notify_all();
      }
      if (lastJob_.load()) return;
    }
  }

  ThreadStart start_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job or the end
  // The last busy helper is done. A condition variable rather than an atomic
  // wait: MinGW's libstdc++ waits on atomics through a shared table that
  // loses wake-ups, and a run then hangs.
  std::condition_variable idle_;
  size_t sleepers_ = 0;         // guarded by mutex_
  uint64_t generation_ = 0;     // guarded by mutex_
  Job* job_ = nullptr;          // guarded by mutex_
  size_t busy_ = 0;             // helpers running the job; guarded by mutex_
  std::atomic<bool> stopping_{false};  // set under mutex_
  std::atomic<bool> lastJob_{false};   // set under mutex_
  std::thread first_;
  std::vector<std::thread> others_;  // made by first_ before it serves
};

Workers::Workers(size_t threads, ThreadStart start)
    : threads_(std::max<size_t>(threads, 1)), start_(start ? std::move(start) : StartStdThread) {}

void Workers::Start() {
  if (threads_ > 1 && !pool_ && !finished_) pool_ = std::make_unique<Pool>(threads_ - 1, start_);
}

void Workers::Finish() {
  finished_ = true;
  if (pool_) pool_->Finish();
}

void Workers::FinishAfter(size_t jobs) {
  if (jobs == 0) {
    Finish();
    return;
  }
  jobsLeft_ = jobs;
}

Workers::~Workers() = default;

void Workers::ForEach(size_t count, const std::function<void(size_t)>& task) {
  if (tInTask) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  bool last = jobsLeft_ > 0 && --jobsLeft_ == 0;
  if (count <= 1 || threads_ == 1 || finished_) {
    if (last) Finish();
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Start();
  Job job;
  job.task = &task;
  job.count = count;
  finished_ = last;
  pool_->Run(job, last);
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace vexlor::builder
