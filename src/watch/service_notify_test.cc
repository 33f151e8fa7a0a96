/*
 * Checks the parsing of the manager's settings with plain strings, and the wrapping event source
 * against a scripted one. NotifyingTest keeps both ends in view: `sent` holds what the manager
 * would be told, and the inner source's `timeouts` hold how long the loop was really allowed to
 * wait. The wrapper reads the real steady clock, so the intervals are chosen either short enough
 * to sleep through or far too long to pass during a test.
 */
#include "watch/service_notify.h"

#include <gtest/gtest.h>

#include <thread>

#include "watch_fixture.h"

namespace vexlor::watch {
namespace {

using std::chrono::milliseconds;

// The process is taken to be 42 throughout, so "43" is another's and "42x" is no number. Socket
// and watchdog are judged apart: a relative name loses the socket but keeps its 1000 us, and a bad
// watchdog leaves the socket "/n" standing.
TEST(ParseNotifyTargetTest, TakesAbsoluteAndAbstractSocketsAndAWatchdogForThisProcess) {
  struct Case {
    const char* socket;
    const char* usec;
    const char* pid;
    std::string wantSocket;
    long long wantUsec;
  } cases[] = {
      {"/run/systemd/notify", "4000000", "42", "/run/systemd/notify", 4000000},
      {"@/org/manager/notify", "4000000", nullptr, "@/org/manager/notify", 4000000},
      {nullptr, nullptr, nullptr, "", 0},
      {"relative/notify", "1000", "42", "", 1000},  // a relative name is none
      {"@", nullptr, nullptr, "", 0},               // an abstract name needs a name
      {"/n", "4000000", "43", "/n", 0},             // another process's watchdog
      {"/n", "4000000", "42x", "/n", 0},
      {"/n", "0", nullptr, "/n", 0},
      {"/n", "-5", nullptr, "/n", 0},
      {"/n", "4s", nullptr, "/n", 0},
      {"/n", "", nullptr, "/n", 0},
  };
  for (const Case& c : cases) {
    NotifyTarget target = ParseNotifyTarget(c.socket, c.usec, c.pid, 42);
    EXPECT_EQ(target.socket, c.wantSocket) << (c.socket ? c.socket : "(unset)");
    EXPECT_EQ(target.watchdog.count(), c.wantUsec) << (c.usec ? c.usec : "(unset)") << " for "
                                                   << (c.pid ? c.pid : "(unset)");
  }
}

// Records the timeout that reaches the inner source, after the wrapper has shortened it, and then
// behaves as the fake does.
struct TimedSource : FakeEventSource {
  std::vector<WatchEvent> Wait(milliseconds timeout) override {
    timeouts.push_back(timeout);
    return FakeEventSource::Wait(timeout);
  }
  std::vector<milliseconds> timeouts;
};

struct NotifyingTest : ::testing::Test {
  std::unique_ptr<EventSource> Wrap(std::chrono::microseconds watchdog) {
    auto inner = std::make_unique<TimedSource>();
    // Taken before the move, as the wrapper owns the source from then on; the pointer is good only
    // while the wrapper lives.
    source = inner.get();
    return NotifyingEventSource(std::move(inner), watchdog,
                                [this](std::string_view state) { sent.emplace_back(state); });
  }
  TimedSource* source = nullptr;
  std::vector<std::string> sent;
};

TEST_F(NotifyingTest, SaysStoppingOnceWithTheFirstStopAndPassesEveryEventOn) {
  auto wrapped = Wrap({});
  // The stop comes second in its batch, behind a child's end, so the wrapper has to look through
  // the whole batch to find it.
  source->script = {{{EventKind::kRequest, 1}}, {{EventKind::kChildEnded, 0}, {EventKind::kStop, 0}}};
  wrapped->AddNode(1, "/srv/bbs/node2");
  EXPECT_EQ(source->directories.at(1), "/srv/bbs/node2");
  std::vector<WatchEvent> first = wrapped->Wait(milliseconds(1000));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind, EventKind::kRequest);
  EXPECT_EQ(first[0].node, 1u);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(wrapped->Wait(milliseconds(1000)).size(), 2u);
  EXPECT_EQ(sent, std::vector<std::string>{"STOPPING=1"});
  wrapped->Wait(milliseconds(1000));  // the script's own stop, while builds end
  EXPECT_EQ(sent, std::vector<std::string>{"STOPPING=1"});
  EXPECT_EQ(source->timeouts, std::vector<milliseconds>(3, milliseconds(1000))) << "no watchdog, no shorter wait";
}

TEST_F(NotifyingTest, SaysAliveEachHalfIntervalWhileTheLoopWaitsAndWaitsNoLonger) {
  auto wrapped = Wrap(milliseconds(200));
  // Empty batches bring no events, so whatever is sent comes from the clock alone.
  source->script = {{}, {}};
  wrapped->Wait(milliseconds(1000));
  EXPECT_EQ(sent, std::vector<std::string>{"WATCHDOG=1"}) << "at the first wait";
  // Half of 200 ms is 100 ms, which cuts the 1000 ms asked for.
  EXPECT_EQ(source->timeouts.back(), milliseconds(100)) << "no longer than half the interval";
  // 110 ms is just past the half interval, so the next Wait finds a report due.
  std::this_thread::sleep_for(milliseconds(110));
  wrapped->Wait(milliseconds(1000));
  EXPECT_EQ(sent, std::vector<std::string>(2, "WATCHDOG=1"));
}

TEST_F(NotifyingTest, SaysAliveNoMoreOftenThanEachHalfInterval) {
  // Half of 60 s is 30 s: longer than the waits asked for, so they pass through uncut, and too
  // long for a second report to fall due.
  auto wrapped = Wrap(std::chrono::seconds(60));
  source->script = {{}, {}, {}};
  wrapped->Wait(milliseconds(1000));
  wrapped->Wait(milliseconds(1000));
  wrapped->Wait(milliseconds(20));
  EXPECT_EQ(sent, std::vector<std::string>{"WATCHDOG=1"});
  EXPECT_EQ(source->timeouts, (std::vector<milliseconds>{milliseconds(1000), milliseconds(1000), milliseconds(20)}))
      << "a wait shorter than half the interval stays as asked";
}

}  // namespace
}  // namespace vexlor::watch
