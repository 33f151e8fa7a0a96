/*
 * Sends real datagrams to sockets bound in the test itself and checks what arrives, what is
 * reported on failure, and that the environment is emptied. Listener plays the manager's side, and
 * its reads and SendNotify's sends both return at once, so a lost datagram shows as a failed
 * comparison and not as a hang.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "temp_tree.h"
#include "watch/service_notify.h"

namespace vexlor::watch {
namespace {

// A datagram socket bound to `name` as a manager binds it: a path, or a
// leading '@' for the abstract namespace.
struct Listener {
  explicit Listener(const std::string& name) {
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    // A path counts its terminating zero. An abstract name must not, since there each byte within
    // the length belongs to the name and one more would bind a different address.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '@' ? 0 : 1));
    bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  }
  ~Listener() { close(fd); }
  std::string Receive() {
    char buffer[256];
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n < 0 ? "(nothing)" : std::string(buffer, static_cast<size_t>(n));
  }
  int fd;
  bool bound;
};

TEST(SendNotifyTest, ReachesASocketByPathAndByAbstractName) {
  testing::TempTree tree;
  // Abstract names are shared by the whole machine's network namespace and not kept in the
  // temporary tree, so the process id keeps two runs apart.
  std::string abstract = "@vexwatch-notify-test-" + std::to_string(getpid());
  for (const std::string& name : {tree.Path("notify"), abstract}) {
    Listener listener(name);
    ASSERT_TRUE(listener.bound) << name;
    EXPECT_EQ(SendNotify(name, "READY=1\nSTATUS=serving 2 nodes"), "") << name;
    EXPECT_EQ(listener.Receive(), "READY=1\nSTATUS=serving 2 nodes") << name;
  }
}

TEST(SendNotifyTest, SaysWhyItCannot) {
  testing::TempTree tree;
  EXPECT_NE(SendNotify(tree.Path("nobody-listens"), "READY=1"), "");
  // 201 bytes do not fit in sun_path, so this is refused before a socket is opened; the line above
  // fails in sending, as nothing is bound there.
  EXPECT_NE(SendNotify("/" + std::string(200, 'n'), "READY=1").find("too long"), std::string::npos);
}

TEST(SendNotifyTest, NeverWaitsForAListenerThatDoesNotRead) {
  testing::TempTree tree;
  Listener listener(tree.Path("full"));
  ASSERT_TRUE(listener.bound);
  std::string error;
  // The count is only a bound, so that a queue that never fills ends in a failure instead of an
  // endless loop.
  for (int i = 0; i < 10000 && error.empty(); ++i) error = SendNotify(tree.Path("full"), "WATCHDOG=1");
  EXPECT_NE(error, "") << "the queue never filled";
  // What was queued before the refusal is still there to read.
  EXPECT_EQ(listener.Receive(), "WATCHDOG=1");
}

TEST(TakeNotifyTargetTest, LeavesNothingForTheBuildsToInherit) {
  setenv("NOTIFY_SOCKET", "/run/systemd/notify", 1);
  // The value is in microseconds: 3000000 is the 3 s expected below.
  setenv("WATCHDOG_USEC", "3000000", 1);
  setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
  NotifyTarget target = TakeNotifyTarget();
  EXPECT_EQ(target.socket, "/run/systemd/notify");
  EXPECT_EQ(target.watchdog, std::chrono::seconds(3));
  for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) EXPECT_EQ(std::getenv(name), nullptr);
}

}  // namespace
}  // namespace vexlor::watch
