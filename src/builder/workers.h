// The helper threads of one run. The run's plan says how many it wants;
// the steps that share out work are given the object, and it joins its
// threads when it goes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace vexlor::builder {

// Starts a thread running `body`; the default is std::thread's own.
// Throws std::system_error where no thread can be made.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// The processors this process may run on, at least 1.
size_t ProcessorsAvailable();

class Workers {
 public:
  // Runs tasks on `threads` threads, the calling one included. The helpers
  // are started by Start or the first ForEach with more than one task, one
  // by the calling thread and the others by that one, so that the caller
  // waits for one thread's start only. Where a helper cannot be made the
  // work goes on with those there are.
  explicit Workers(size_t threads, ThreadStart start = {});
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads asked for, the calling one included: what work is cut up
  // by. With 1 no helper is made and ForEach runs in line.
  size_t threads() const { return threads_; }

  // Starts the helpers now, so that they are nearer ready when work comes.
  void Start();
  // No more work comes: the helpers end as soon as they are idle, while the
  // caller goes on, and the destructor only waits for their end. A later
  // ForEach runs on the calling thread.
  void Finish();
  // `jobs` more ForEach calls come, and then no more: the helpers end once
  // they are done with the last of them, as after Finish, and none is
  // woken again only to end. With 0 it is Finish.
  void FinishAfter(size_t jobs);

  // Runs task(i) once for every i in [0, count) on the calling thread and
  // the helpers, and returns when all have run. Tasks must not depend on
  // each other. When tasks throw, the exception of the lowest index is
  // rethrown, the one a loop in order would meet first; tasks above it may
  // not run. Called from inside a task, it runs its tasks in line, in order.
  void ForEach(size_t count, const std::function<void(size_t)>& task);

 private:
  class Pool;
  size_t threads_;
  bool finished_ = false;
  size_t jobsLeft_ = 0;  // not 0: the ForEach that takes it to 0 is the last
  ThreadStart start_;
  std::unique_ptr<Pool> pool_;  // none until started, none ever with one thread
};

}  // namespace vexlor::builder
