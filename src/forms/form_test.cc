// Focus, tab order and the form-level events.
#include "forms/form.h"

#include <gtest/gtest.h>

#include "forms/memory_screen.h"
#include "test_form.h"

namespace vexlor::forms {
namespace {

using testing::TestForm;

// Drives a form against a MemoryScreen and checks which events TestForm records, in what order,
// and where the focus ends up. Each test builds its own form and screen, so no state carries over.
// Most tests call LoadForm, clear the events that loading and setup left behind, and then feed
// single inputs to HandleInput. The RunForm tests queue their whole script first and do not call
// LoadForm, because the run loads the form itself.
TEST(FormTest, LoadedComesBeforeTheFirstDrawAndRepaintedAfterIt) {
  TestForm t;
  MemoryScreen screen;
  std::string screenAtLoad = "unset";
  // This assignment replaces any load handler TestForm has set, so "repainted" is the one event
  // expected below.
  t.form.onLoaded = [&] { screenAtLoad = screen.RowText(0); };
  LoadForm(t.form, screen);
  EXPECT_EQ(screenAtLoad.find("Test Form"), std::string::npos);
  EXPECT_EQ(t.events, std::vector<std::string>{"repainted"});
  // With no handler moving it, the focus starts at the first tab stop.
  EXPECT_EQ(t.form.focus, t.Position("Choice"));
}

TEST(FormTest, TabVisitsControlsInTabOrderAndWraps) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  std::vector<int> visited;
  // There are four tab stops, so the fourth Tab is back on Choice and the fifth repeats Go, which
  // shows the wrap.
  for (int i = 0; i < 5; ++i) {
    HandleInput(t.form, Input{InputKind::kKey, Key::kTab});
    visited.push_back(t.form.focus);
  }
  EXPECT_EQ(visited, (std::vector<int>{t.Position("Go"), t.Position("Field", 0),
                                       t.Position("Field", 1), t.Position("Choice"),
                                       t.Position("Go")}));
  HandleInput(t.form, Input{InputKind::kKey, Key::kBackTab});
  HandleInput(t.form, Input{InputKind::kKey, Key::kBackTab});
  EXPECT_EQ(t.form.focus, t.Position("Field", 1));
}

TEST(FormTest, FocusLostArrivesBeforeTheFocusMoves) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  SetFocus(t.form, "Field", 1);
  t.events.clear();
  HandleInput(t.form, Input{InputKind::kKey, Key::kTab});
  // The number at the end is the form's focus as the handler saw it; the old position there shows
  // that the focus had not moved yet.
  EXPECT_EQ(t.events, std::vector<std::string>{"lost Field 1 focus " +
                                               std::to_string(t.Position("Field", 1))});
  EXPECT_EQ(t.form.focus, t.Position("Choice"));
  // Setting the focus where it already is delivers nothing.
  t.events.clear();
  SetFocus(t.form, "Choice");
  EXPECT_TRUE(t.events.empty());
}

TEST(FormTest, CtrlCMovesTheFocusToTheInterruptButtonAndPressesIt) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  SetFocus(t.form, "Field", 0);
  t.events.clear();
  HandleInput(t.form, Input{InputKind::kInterrupt});
  ASSERT_EQ(t.events.size(), 2u);
  // rfind with position 0 matches at the start only, so this is a prefix test that leaves out the
  // focus number.
  EXPECT_EQ(t.events[0].rfind("lost Field 0", 0), 0u);
  EXPECT_EQ(t.events[1], "pressed");
  EXPECT_EQ(t.pressedFocus, t.Position("Go"));
}

TEST(FormTest, ClickFocusesAndPressesAButton) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  t.events.clear();
  screen.Click(12, 45);  // middle row of the button at row 10, column 40
  HandleInput(t.form, screen.ReadInput());
  EXPECT_EQ(t.events, std::vector<std::string>{"pressed"});
  EXPECT_EQ(t.pressedFocus, t.Position("Go"));
  // A label takes no focus.
  screen.Click(3, 8);
  HandleInput(t.form, screen.ReadInput());
  EXPECT_EQ(t.form.focus, t.Position("Go"));
}

TEST(FormTest, SmallTerminalShowsANoticeUntilResized) {
  // One row or one column short of 80 x 24, then the smallest size that shows the form.
  const int sizes[][2] = {{23, 80}, {24, 79}};
  for (const auto& size : sizes) {
    TestForm t;
    MemoryScreen screen(size[0], size[1]);
    // The "a" is read while the notice shows, the resize takes effect as it is read, and "b" then
    // reaches the form.
    screen.Type("a");
    screen.Resize(24, 80);
    screen.Type("b");
    // Moving the focus to a text box here gives "b" (98) somewhere to land; the focus would
    // otherwise start on Choice.
    t.form.onRepainted = [&] {
      t.events.push_back("repainted");
      SetFocus(t.form, "Field", 0);
    };
    RunResult result = RunForm(t.form, screen);
    EXPECT_EQ(result, RunResult::kInputEnded);
    ASSERT_GE(screen.frames().size(), 2u);
    EXPECT_NE(screen.frames()[0].find("at least 80 x 24"), std::string::npos) << size[0];
    // Keys are ignored while the notice shows; the repaint comes with the
    // first real display.
    EXPECT_EQ(t.events, (std::vector<std::string>{"loaded", "repainted", "key 0 98"}));
    EXPECT_EQ(t.At("Field").text, "b");
  }
}

TEST(FormTest, RunEndsWhenAHandlerEndsTheFormOrOnTermination) {
  {
    TestForm t;
    MemoryScreen screen;
    t.At("Go").onPressed = [&](int) { EndForm(t.form); };
    screen.Press(Key::kTab);
    screen.Press(Key::kEnter);
    screen.Type("never read");
    EXPECT_EQ(RunForm(t.form, screen), RunResult::kEnded);
    // The typed text must still be queued, which shows that the run stopped right after Enter
    // pressed Go.
    EXPECT_FALSE(screen.scriptDone());
  }
  {
    TestForm t;
    MemoryScreen screen;
    screen.Send(Input{InputKind::kTerminate});
    screen.Press(Key::kTab);
    EXPECT_EQ(RunForm(t.form, screen), RunResult::kTerminated);
    // The Tab queued behind the termination was not acted on, so the focus is still at the first
    // stop.
    EXPECT_EQ(t.form.focus, t.Position("Choice"));
  }
}

TEST(FormTest, RedrawKeyRepaints) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  // Loading delivers a "repainted" of its own, which must not be mistaken for the one from the
  // key.
  t.events.clear();
  HandleInput(t.form, Input{InputKind::kKey, Key::kRedraw});
  EXPECT_EQ(t.events, std::vector<std::string>{"repainted"});
}

}  // namespace
}  // namespace vexlor::forms
