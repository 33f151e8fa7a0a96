// The Vexcfg form as it first appears, its tab order and its lists.
#include "editor/vexcfg_form.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace vexlor::editor {
namespace {

using testing::EditorFixture;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class VexcfgFormTest : public EditorFixture {};

// Controls stand one row and one column further than their place in the
// form, inside the frame; labels end in column 24, fields start in 26.
constexpr const char* kFirstScreen = R"(╔══════════════════════ Vexlor Configuration Module v1.0 ══════════════════════╗
║                                                                              ║
║          Current config: VEXLOR.CFG                          ┌────────────┐  ║
║                                                              │    Save    │  ║
║         Main Quarel dir: C:\QUAREL                           └────────────┘  ║
║                                                                              ║
║                Node dir: C:\QUAREL                           ┌────────────┐  ║
║                                                              │    Open    │  ║
║             Display dir: C:\QUAREL                           └────────────┘  ║
║                                                                              ║
║   Color of Conf. number: Default          ▼                  ┌────────────┐  ║
║                                                              │    Quit    │  ║
║     Color of Conf. text: Default          ▼                  └────────────┘  ║
║                                                                              ║
║    Color of File number: Default          ▼                                  ║
║                                                                              ║
║      Color of File text: Default          ▼                                  ║
║                                                                              ║
║            Clear Screen: No       ▼                                          ║
║                                                                              ║
║        Sort Conferences: No            ▼                                     ║
║                                                                              ║
║         Sort File Areas: No       ▼                                          ║
║                                                                              ║
╚══════════════════════════════════════════════════════════════════════════════╝)";

// Compares the whole screen at once, 25 rows with the frame, so moving any control or changing a
// caption means editing kFirstScreen too. Start without an argument shows the default name
// VEXLOR.CFG.
TEST_F(VexcfgFormTest, FirstScreenShowsEveryControlInItsPlace) {
  Start();
  EXPECT_EQ(screen.Text(), kFirstScreen);
  // "Node dir:" occupies columns 16 to 24 of the form: 17 to 25 on screen.
  EXPECT_EQ(screen.RowText(6, 17, 9), "Node dir:");
  // Label2 is 23 wide but its caption has 9 characters, set to the right. Column 16 is therefore
  // blank, yet still belongs to the label and has its style.
  EXPECT_EQ(screen.At(6, 16).style, forms::Style::kLabel);
  // Column 25 of the form, the gap between label and field, belongs to no control.
  EXPECT_EQ(screen.At(6, 26).style, forms::Style::kForm);
  EXPECT_EQ(screen.At(6, 27).style, forms::Style::kField);
}

// The main directory has tab index 15, while the first colour list has 9, so the starting focus is
// not simply the lowest tab index.
TEST_F(VexcfgFormTest, FocusStartsInTheMainDirectoryWithTheCursorThere) {
  Start();
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Text1", 0));
  EXPECT_EQ(screen.At(4, 27).style, forms::Style::kFieldFocused);
  EXPECT_TRUE(screen.cursorVisible());
  // Text1 element 0 is placed at row 3, column 26; the frame adds one to each. The cursor stands
  // on the first character of the text, not after its last.
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorCol(), 27);
}

// Fourteen controls take the focus. From tab index 15 the path runs through 16 to 20, then 22 and
// 24, and wraps to the lists at 9 to 14. The numbers 21 and 23 are labels and are passed over.
TEST_F(VexcfgFormTest, TabVisitsTheControlsInTabOrder) {
  Start();
  std::vector<std::string> visited;
  // Thirteen steps reach every stop except the one where the focus began.
  for (int i = 0; i < 13; ++i) {
    screen.Press(forms::Key::kTab);
    Continue();
    const forms::Control& c = editor->form.controls[editor->form.focus];
    visited.push_back(c.name + "(" + std::to_string(c.index) + ")");
  }
  EXPECT_EQ(visited, (std::vector<std::string>{
                         "Text1(1)", "Text1(2)", "Command1(0)", "Command2(0)", "Command3(0)",
                         "Text2(0)", "Combo2(0)", "Combo1(0)", "Combo1(1)", "Combo1(2)",
                         "Combo1(3)", "Combo3(0)", "Combo4(0)"}));
  // The fourteenth Tab closes the circle.
  screen.Press(forms::Key::kTab);
  Continue();
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Text1", 0));
  // Going back from the main directory, at 15, leads to Combo4, at 14.
  screen.Press(forms::Key::kBackTab);
  Continue();
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Combo4"));
}

// Checks the items by position because the record stores positions: index 14 is saved as colour
// 15, and the last two items are 16 and 17.
TEST_F(VexcfgFormTest, ListsHoldTheirItemsInOrderAndTheLongestFit) {
  Start();
  for (int i = 0; i < 4; ++i) {
    const forms::Control& list = control("Combo1", i);
    ASSERT_EQ(list.items.size(), 17u);
    EXPECT_EQ(list.items.front(), "Blue");
    EXPECT_EQ(list.items[14], "Bright White");
    EXPECT_EQ(list.items.back(), "Random");
  }
  EXPECT_EQ(control("Combo2").items, (std::vector<std::string>{"No", "Yes"}));
  EXPECT_EQ(control("Combo3").items, (std::vector<std::string>{"No", "By Conf", "By Network"}));
  EXPECT_EQ(control("Combo4").items, (std::vector<std::string>{"No", "Yes"}));
  // "Light Magenta" and "By Network" show whole beside their arrows.
  SetSelectedIndex(control("Combo1", 3), 12);
  SetSelectedIndex(control("Combo3"), 2);
  // The selections above were set directly and not by a key, so a key without a meaning is sent to
  // let the form run before the screen is read.
  screen.Press(forms::Key::kNone);
  Continue();
  // The list is 18 cells wide: 13 for the name, 4 blanks and the arrow in the last cell. The list
  // below fills its 15 cells with 10, 4 and 1.
  EXPECT_EQ(screen.RowText(16, 27, 18), "Light Magenta    \u25bc");
  EXPECT_EQ(screen.RowText(20, 27, 15), "By Network    \u25bc");
}

}  // namespace
}  // namespace vexlor::editor
