// Drop-down lists: choosing with keys and the mouse, open and closed.
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms/memory_screen.h"
#include "forms/test_form.h"

namespace vexlor::forms {
namespace {

using testing::TestForm;

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadForm(t.form, screen);
    SetFocus(t.form, "Choice");
    t.events.clear();
  }
  void Run() {
    while (!screen.scriptDone()) HandleInput(t.form, screen.ReadInput());
  }
  Control& list() { return t.At("Choice"); }

  TestForm t;
  MemoryScreen screen;
};

TEST_F(ListTest, ArrowKeysSelectInAClosedListAndReportOnlyChanges) {
  screen.Press(Key::kDown);  // none -> One
  screen.Press(Key::kDown);
  screen.Press(Key::kEnd);
  screen.Press(Key::kDown);  // already last: no event
  screen.Press(Key::kHome);
  screen.Press(Key::kUp);    // already first: no event
  Run();
  EXPECT_EQ(t.events, (std::vector<std::string>{"selected 0", "selected 1", "selected 2",
                                                "selected 0"}));
}

TEST_F(ListTest, TypedKeysGoToTheKeyHandlerAndChangeNothing) {
  SetSelectedIndex(list(), 1);
  screen.Type("a ");
  screen.Press(Key::kBackspace);
  screen.Press(Key::kEnter);
  Run();
  EXPECT_EQ(t.events, (std::vector<std::string>{"list key 97", "list key 32", "list key 8",
                                                "list key 13"}));
  EXPECT_EQ(list().selected, 1);
}

TEST_F(ListTest, OpenListChoosesWithEnterAndClosesUnchangedWithEscape) {
  SetSelectedIndex(list(), 0);
  screen.Press(Key::kF4);
  screen.Press(Key::kDown);
  screen.Press(Key::kDown);
  screen.Press(Key::kEscape);
  Run();
  EXPECT_EQ(list().selected, 0);
  EXPECT_TRUE(t.events.empty());
  EXPECT_EQ(t.form.openList, -1);

  screen.Press(Key::kAltDown);
  screen.Press(Key::kDown);
  Run();
  // Items open below the list at screen row 9, the highlight holding the cursor.
  EXPECT_EQ(screen.RowText(10, 13, 5), "One  ");
  EXPECT_EQ(screen.RowText(11, 13, 5), "Two  ");
  EXPECT_EQ(screen.At(11, 13).style, Style::kListItemHighlighted);
  EXPECT_EQ(screen.cursorRow(), 11);
  screen.Press(Key::kEnter);
  Run();
  EXPECT_EQ(list().selected, 1);
  EXPECT_EQ(t.events, std::vector<std::string>{"selected 1"});
}

TEST_F(ListTest, ClickOpensTheListAndPicksAnItem) {
  screen.Click(9, 15);
  Run();
  EXPECT_EQ(t.form.openList, t.Position("Choice"));
  screen.Click(12, 14);  // third item
  Run();
  EXPECT_EQ(list().selected, 2);
  EXPECT_EQ(t.events, std::vector<std::string>{"selected 2"});
  // A click outside the open items closes it unchanged.
  screen.Click(9, 15);
  screen.Click(1, 1);
  Run();
  EXPECT_EQ(list().selected, 2);
  EXPECT_EQ(t.form.openList, -1);
}

TEST_F(ListTest, SettingTheIndexByProgramDeliversNoEvent) {
  SetSelectedIndex(list(), 2);
  EXPECT_EQ(list().selected, 2);
  SetSelectedIndex(list(), 3);
  EXPECT_EQ(list().selected, -1);
  SetSelectedIndex(list(), -5);
  EXPECT_EQ(list().selected, -1);
  EXPECT_TRUE(t.events.empty());
}

TEST_F(ListTest, ClosedListShowsItsSelectionAndAnArrowInItsLastCell) {
  Run();
  EXPECT_EQ(screen.RowText(9, 13, 10), "         ▼");
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorCol(), 13);
  SetSelectedIndex(list(), 2);
  screen.Press(Key::kTab);
  Run();
  EXPECT_EQ(screen.RowText(9, 13, 10), "Three    ▼");
  EXPECT_EQ(screen.At(9, 13).style, Style::kField);
}

TEST(ListPopupTest, OpensAboveWhenTheItemsDoNotFitBelow) {
  TestForm t;
  Control& list = t.At("Choice");
  list.row = 22;  // screen row 23: one row left below the frame's inner area
  MemoryScreen screen;
  LoadForm(t.form, screen);
  SetFocus(t.form, "Choice");
  HandleInput(t.form, Input{InputKind::kKey, Key::kF4});
  EXPECT_EQ(screen.RowText(20, 13, 5), "One  ");
  EXPECT_EQ(screen.RowText(22, 13, 5), "Three");
}

}  // namespace
}  // namespace vexlor::forms
