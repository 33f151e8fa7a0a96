// What the service manager is told of the service's state: ready once every
// node is watched, stopping once told to stop, and alive while the service
// loop turns, each as a datagram of "NAME=VALUE" lines to the socket that
// NOTIFY_SOCKET names. Without that variable (and on Windows) nothing is sent.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "watch/event_source.h"

namespace vexlor::watch {

struct NotifyTarget {
  std::string socket;                     // a path, or '@' and an abstract name; empty: none
  std::chrono::microseconds watchdog{0};  // the manager's watchdog interval; 0: no watchdog
};

// The target from the values of NOTIFY_SOCKET, WATCHDOG_USEC and
// WATCHDOG_PID (null when unset) for the process `pid`. A socket that is
// neither absolute nor abstract is none, and a watchdog meant for another
// process, or not a positive number, is none.
NotifyTarget ParseNotifyTarget(const char* socket, const char* watchdogUsec, const char* watchdogPid,
                               long pid);

// The target of this process, taken out of the environment so that the
// builds it starts do not inherit it.
NotifyTarget TakeNotifyTarget();

// Sends `state` as one datagram to `socket`; the reason when it cannot.
std::string SendNotify(const std::string& socket, std::string_view state);

using NotifySender = std::function<void(std::string_view state)>;

// `source` as the service loop sees it, telling `send` of the loop: WATCHDOG=1
// when half of `watchdog` has passed since the last one (a wait lasts no
// longer than that), and STOPPING=1 when the first stop comes.
std::unique_ptr<EventSource> NotifyingEventSource(std::unique_ptr<EventSource> source,
                                                  std::chrono::microseconds watchdog, NotifySender send);

}  // namespace vexlor::watch
