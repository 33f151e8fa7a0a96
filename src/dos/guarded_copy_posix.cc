#include "dos/guarded_copy_posix.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace vexlor::dos {
namespace {

// The guard pointer is volatile and fenced around the copy: the compiler
// knows memcpy does not read it and would otherwise drop the store that
// arms the guard.
thread_local sigjmp_buf* volatile tCopyGuard = nullptr;

void OnBusError(int sig, siginfo_t*, void*) {
  if (tCopyGuard) siglongjmp(*tCopyGuard, 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallBusErrorGuard() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnBusError;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // jumping out leaves the mask alone
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, nullptr) == 0;
  }();
  (void)installed;
}

// One record in 16-byte moves, the last one overlapping the one before:
// a few moves in line rather than a call for each record.
inline void CopyRecord(char* to, const char* from, size_t size) {
  if (size < 16) {
    std::memcpy(to, from, size);
    return;
  }
  for (size_t i = 0; i + 16 < size; i += 16) std::memcpy(to + i, from + i, 16);
  std::memcpy(to + size - 16, from + size - 16, 16);
}

// Counts in `copied` the records copied whole. Out of line: the caller's
// jump point then has nothing of the loop's in its registers.
[[gnu::noinline]] void CopyEachRecord(char* to, const char* from, int64_t stride, size_t count, size_t size,
                                      volatile size_t& copied) {
  for (size_t i = 0; i < count; ++i) {
    // Fetch a few records ahead, so each copy does not wait on memory.
    if (i + 8 < count) __builtin_prefetch(from + static_cast<int64_t>(i + 8) * stride);
    CopyRecord(to + i * size, from + static_cast<int64_t>(i) * stride, size);
    // A record counts as copied only once all of its bytes are: the copy
    // must not move past the count.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copied = i + 1;
  }
}

}  // namespace

size_t GuardedCopy(char* to, const char* from, int64_t stride, size_t count, size_t size) {
  InstallBusErrorGuard();
  sigjmp_buf guard;
  sigjmp_buf* outer = tCopyGuard;
  volatile size_t copied = 0;
  if (sigsetjmp(guard, 0) != 0) {
    tCopyGuard = outer;
    return copied;
  }
  tCopyGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  CopyEachRecord(to, from, stride, count, size, copied);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopyGuard = outer;
  return copied;
}

}  // namespace vexlor::dos
