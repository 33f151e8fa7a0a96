// Drop-down lists: choosing with keys and the mouse, open and closed.
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms/memory_screen.h"
#include "test_form.h"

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

// A list of `count` items "Item 1", "Item 2"... at form row `row`, opened.
struct OpenedList {
  TestForm t;
  MemoryScreen screen;

  OpenedList(int row, int count, int screenRows = 25) : screen(screenRows, 80) {
    Control& list = t.At("Choice");
    list.row = row;
    list.items.clear();
    for (int i = 1; i <= count; ++i) list.items.push_back("Item " + std::to_string(i));
    LoadForm(t.form, screen);
    SetFocus(t.form, "Choice");
    Send(Key::kF4);
  }
  void Send(Key key) { HandleInput(t.form, Input{InputKind::kKey, key}); }
  void Click(int row, int col) {
    HandleInput(t.form, Input{InputKind::kClick, Key::kNone, 0, row, col});
  }
  // The item text shown on a screen row, without the mark cell.
  std::string ItemAt(int row) { return screen.RowText(row, 13, 9); }
  std::string MarkAt(int row) { return screen.RowText(row, 22, 1); }
  int selected() { return t.At("Choice").selected; }
};

TEST(ListPopupTest, ItemsOpenWhereTheyFitInsideTheFrame) {
  struct Case {
    int row, count;
    int top, visible;  // screen row of the first item shown, items shown
  };
  const Case cases[] = {
      {8, 3, 10, 3},    // room below
      {0, 17, 2, 8},    // top row: below, eight at most
      {21, 2, 20, 2},   // next to last row: one row below, so above
      {22, 3, 20, 3},   // last inner row: nothing below
      {15, 17, 8, 8},   // seven rows below, more above
      {14, 17, 16, 8},  // exactly eight rows below
  };
  for (const Case& c : cases) {
    for (int screenRows : {24, 25}) {
      OpenedList l(c.row, c.count, screenRows);
      std::string where = "row " + std::to_string(c.row) + " on " +
                          std::to_string(screenRows) + " rows";
      EXPECT_EQ(l.ItemAt(c.top), "Item 1   ") << where;
      EXPECT_EQ(l.ItemAt(c.top + c.visible - 1),
                "Item " + std::to_string(c.visible) + std::string(c.visible < 10 ? 3 : 2, ' '))
          << where;
      // Nothing of the list beyond those rows; the frame's bottom line intact.
      for (int r : {c.top - 1, c.top + c.visible}) {
        if (r < screenRows) {
          EXPECT_NE(l.screen.At(r, 13).style, Style::kListItem) << where;
        }
      }
      EXPECT_EQ(l.screen.cursorRow(), c.top) << where;
      if (screenRows == 25) {
        EXPECT_EQ(l.screen.RowText(24, 13, 10), "══════════") << where;
      }
    }
  }
}

TEST(ListPopupTest, MarksShowHiddenItemsAndTheLastItemIsReachable) {
  OpenedList l(15, 17, 24);  // like the file-text colour list: opens upwards, rows 8 to 15
  EXPECT_EQ(l.MarkAt(8), " ");
  EXPECT_EQ(l.MarkAt(15), "▼");
  l.Send(Key::kEnd);
  EXPECT_EQ(l.ItemAt(15), "Item 17  ");
  EXPECT_EQ(l.screen.cursorRow(), 15);
  EXPECT_EQ(l.MarkAt(8), "▲");
  EXPECT_EQ(l.MarkAt(15), " ");
  for (int i = 0; i < 9; ++i) l.Send(Key::kUp);  // to Item 8, two above the first shown
  EXPECT_EQ(l.ItemAt(8), "Item 8   ");
  EXPECT_EQ(l.MarkAt(8), "▲");
  EXPECT_EQ(l.MarkAt(15), "▼");
  l.Send(Key::kEnter);
  EXPECT_EQ(l.selected(), 7);
}

TEST(ListPopupTest, ClicksPickTheItemShownAndMarksScroll) {
  OpenedList l(15, 17);
  l.Send(Key::kEnd);        // items 10 to 17 on rows 8 to 15
  l.Click(10, 14);
  EXPECT_EQ(l.selected(), 11);  // "Item 12"
  EXPECT_EQ(l.t.form.openList, -1);

  OpenedList m(15, 17);
  m.Click(15, 22);          // the mark below: one item further, still open
  EXPECT_EQ(m.ItemAt(15), "Item 9   ");
  EXPECT_EQ(m.MarkAt(8), "▲");
  EXPECT_EQ(m.t.form.openList, m.t.Position("Choice"));
  EXPECT_EQ(m.screen.cursorRow(), 8);  // the highlight stays among the items shown
  m.Click(8, 22);           // the mark above: back to the start
  EXPECT_EQ(m.ItemAt(8), "Item 1   ");
  m.Click(15, 14);
  EXPECT_EQ(m.selected(), 7);
}

}  // namespace
}  // namespace vexlor::forms
