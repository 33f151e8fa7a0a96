#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "watch/service_notify.h"

namespace vexlor::watch {

NotifyTarget TakeNotifyTarget() {
  NotifyTarget target = ParseNotifyTarget(std::getenv("NOTIFY_SOCKET"), std::getenv("WATCHDOG_USEC"),
                                          std::getenv("WATCHDOG_PID"), static_cast<long>(getpid()));
  for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) unsetenv(name);
  return target;
}

// An abstract name ('@' written) starts with a zero byte and ends where the
// address's length says, with no terminating zero. A listener whose queue
// is full gets nothing rather than holding up the service loop.
std::string SendNotify(const std::string& socket, std::string_view state) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.empty()) return "no socket named";
  if (socket.size() >= sizeof address.sun_path) return "the socket name " + socket + " is too long";
  bool abstract = socket[0] == '@';
  std::memcpy(address.sun_path, socket.data(), socket.size());
  if (abstract) address.sun_path[0] = '\0';
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size() + (abstract ? 0 : 1));
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                        reinterpret_cast<sockaddr*>(&address), length);
  std::string error = sent < 0 ? std::strerror(errno) : "";
  close(fd);
  return error;
}

}  // namespace vexlor::watch
