// Where the form draws its frame and controls, the highlight and the cursor.
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms/memory_screen.h"
#include "test_form.h"

namespace vexlor::forms {
namespace {

using testing::TestForm;

// Loading alone draws the form, so the checks read the screen without sending input. Expected
// screen cells are the form's rows and columns plus one.
TEST(FormDrawTest, FrameCarriesTheCaptionAndControlsSitOneCellInside) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  EXPECT_EQ(screen.RowText(0, 0, 1), "╔");
  EXPECT_NE(screen.RowText(0).find(" Test Form "), std::string::npos);
  EXPECT_EQ(screen.RowText(24, 79, 1), "╝");
  EXPECT_EQ(screen.RowText(12, 0, 1), "║");
  // Label at row 2, column 1, width 10: right-aligned, ending in column 10.
  EXPECT_EQ(screen.RowText(3, 2, 10), "     Name:");
  EXPECT_EQ(screen.At(3, 2).style, Style::kLabel);
  // Button at row 10, column 40, 10 by 3: a box with the caption centred.
  EXPECT_EQ(screen.RowText(11, 41, 10), "┌────────┐");
  EXPECT_EQ(screen.RowText(12, 41, 10), "│   Go   │");
  EXPECT_EQ(screen.RowText(13, 41, 10), "└────────┘");
}

TEST(FormDrawTest, FocusedControlIsHighlightedAndHoldsTheCursor) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  // SetText leaves the insertion point at 0, so the cursor is expected on the box's first cell,
  // column 13, and not after "abc".
  SetText(t.At("Field", 1), "abc");
  struct Case {
    const char* name;
    int index;
    int row, col;
    Style style;
  };
  const Case cases[] = {
      {"Field", 1, 5, 13, Style::kFieldFocused},   // text box: its insertion point
      {"Choice", 0, 9, 13, Style::kFieldFocused},  // list: its first cell
      {"Go", 0, 12, 45, Style::kButtonFocused},    // button: first letter of caption
  };
  for (const Case& c : cases) {
    SetFocus(t.form, c.name, c.index);
    // SetFocus does not draw. A key of kNone matches no action in the focused control, yet
    // HandleInput still redraws.
    HandleInput(t.form, Input{InputKind::kKey, Key::kNone});
    EXPECT_TRUE(screen.cursorVisible()) << c.name;
    EXPECT_EQ(screen.cursorRow(), c.row) << c.name;
    EXPECT_EQ(screen.cursorCol(), c.col) << c.name;
    EXPECT_EQ(screen.At(c.row, c.col).style, c.style) << c.name;
  }
  // The loop ended with the focus on Go, so the text box and the list must be back in the plain
  // field style.
  EXPECT_EQ(screen.At(5, 13).style, Style::kField);
  EXPECT_EQ(screen.At(12, 45).style, Style::kButtonFocused);
  EXPECT_EQ(screen.At(9, 13).style, Style::kField);
}

TEST(FormDrawTest, TwentyFourRowsLeaveOutOnlyTheFrameBottomLine) {
  TestForm t;
  MemoryScreen full(25, 80);
  LoadForm(t.form, full);
  // A second form, because LoadForm stores the screen in the form it loads.
  TestForm u;
  MemoryScreen short_(24, 80);
  LoadForm(u.form, short_);
  std::string bottom = "╚";
  // 78 line cells and two corners make up the 80 columns.
  for (int i = 0; i < 78; ++i) bottom += "═";
  EXPECT_EQ(full.RowText(24), bottom + "╝");
  for (int r = 0; r < 24; ++r) EXPECT_EQ(short_.RowText(r), full.RowText(r)) << "row " << r;
  EXPECT_EQ(short_.RowText(23, 0, 1), "║");
  EXPECT_EQ(short_.cursorRow(), full.cursorRow());
  EXPECT_EQ(short_.cursorCol(), full.cursorCol());
}

TEST(FormDrawTest, LargerTerminalKeepsTheFormAtTheTopLeft) {
  TestForm t;
  MemoryScreen screen(30, 100);
  LoadForm(t.form, screen);
  EXPECT_EQ(screen.RowText(0, 79, 1), "╗");
  // The frame covers rows 0 to 24 and columns 0 to 79, so column 80 and row 26 lie outside it.
  EXPECT_EQ(screen.At(0, 80).style, Style::kBlank);
  EXPECT_EQ(screen.At(26, 0).style, Style::kBlank);
}

}  // namespace
}  // namespace vexlor::forms
