/*
 * Reads the service manager's settings and wraps an event source so that the manager hears of the
 * loop's progress. The service loop calls Wait as before; the wrapper sends a due WATCHDOG=1
 * before it waits, shortens the wait to the next one, and passes the events on unchanged. A loop
 * that no longer comes back to Wait therefore falls silent too.
 */
#include "watch/service_notify.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace vexlor::watch {
namespace {

// Takes the text only if all of it is a number in range: "42x", "4s" and an empty or null text
// fail.
template <typename Number>
bool ParseWhole(const char* text, Number& value) {
  if (!text || !*text) return false;
  const char* end = text + std::strlen(text);
  auto [stop, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && stop == end;
}

class Notifying : public EventSource {
 public:
  Notifying(std::unique_ptr<EventSource> source, std::chrono::microseconds watchdog, NotifySender send)
      : source_(std::move(source)), halfInterval_(watchdog / 2), send_(std::move(send)) {}

  void AddNode(size_t node, const std::string& directory) override { source_->AddNode(node, directory); }

  std::vector<WatchEvent> Wait(std::chrono::milliseconds timeout) override {
    if (halfInterval_.count() > 0) {
      auto now = Clock::now();
      // nextAlive_ starts at the clock's epoch, so the first Wait reports at once.
      if (now >= nextAlive_) {
        send_("WATCHDOG=1");
        nextAlive_ = now + halfInterval_;
      }
      // Rounded up, because rounding down would turn the last fraction of a millisecond into waits
      // of zero.
      timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(nextAlive_ - now));
    }
    std::vector<WatchEvent> events = source_->Wait(timeout);
    if (!stopping_ && std::any_of(events.begin(), events.end(),
                                  [](const WatchEvent& e) { return e.kind == EventKind::kStop; })) {
      stopping_ = true;
      send_("STOPPING=1");
    }
    return events;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<EventSource> source_;
  std::chrono::microseconds halfInterval_;
  NotifySender send_;
  Clock::time_point nextAlive_{};
  bool stopping_ = false;
};

}  // namespace

NotifyTarget ParseNotifyTarget(const char* socket, const char* watchdogUsec, const char* watchdogPid,
                               long pid) {
  NotifyTarget target;
  if (socket && (socket[0] == '/' || (socket[0] == '@' && socket[1] != '\0'))) target.socket = socket;
  long long usec = 0;
  long forPid = 0;
  // An unset pid means the watchdog is for whoever reads it; one that does not parse counts as
  // another process's.
  bool ours = !watchdogPid || (ParseWhole(watchdogPid, forPid) && forPid == pid);
  if (ours && ParseWhole(watchdogUsec, usec) && usec > 0) target.watchdog = std::chrono::microseconds(usec);
  return target;
}

std::unique_ptr<EventSource> NotifyingEventSource(std::unique_ptr<EventSource> source,
                                                  std::chrono::microseconds watchdog, NotifySender send) {
  return std::make_unique<Notifying>(std::move(source), watchdog, std::move(send));
}

}  // namespace vexlor::watch
