// Typing into and editing a single-line text box.
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms/memory_screen.h"
#include "test_form.h"

namespace vexlor::forms {
namespace {

using testing::TestForm;

class TextBoxTest : public ::testing::Test {
 protected:
  // Loading the form and setting the focus may log events of their own, so the log is cleared last
  // and each test counts from t.events[0].
  void SetUp() override {
    LoadForm(t.form, screen);
    SetFocus(t.form, "Field", 0);
    t.events.clear();
  }
  // Handles input until the script is used up. The form keeps its state, so a test can queue more
  // keys and run again.
  void Run() {
    while (!screen.scriptDone()) HandleInput(t.form, screen.ReadInput());
  }
  Control& box() { return t.At("Field", 0); }

  TestForm t;
  MemoryScreen screen;
};

TEST_F(TextBoxTest, KeyHandlerSeesEveryCharacterAndMayChangeOrDiscardIt) {
  screen.Type("ax!b");
  Run();
  EXPECT_EQ(box().text, "aXb");
  // The log holds the codes as typed: 120 is the x that ends up as X, and 33 the ! that is
  // dropped.
  EXPECT_EQ(t.events,
            (std::vector<std::string>{"key 0 97", "key 0 120", "key 0 33", "key 0 98"}));
}

TEST_F(TextBoxTest, BackspaceAndEnterReachTheHandlerAsCodes8And13) {
  screen.Type("ab");
  screen.Press(Key::kBackspace);
  screen.Press(Key::kEnter);
  Run();
  EXPECT_EQ(box().text, "a");
  // Entries 0 and 1 are the typed a and b. Enter reaches the handler too but adds no text.
  EXPECT_EQ(t.events[2], "key 0 8");
  EXPECT_EQ(t.events[3], "key 0 13");
}

TEST_F(TextBoxTest, KeysWithoutACharacterNeverReachTheHandler) {
  SetText(box(), "abc");
  for (Key key : {Key::kLeft, Key::kRight, Key::kHome, Key::kEnd, Key::kDelete, Key::kUp,
                  Key::kDown, Key::kF4}) {
    screen.Press(key);
  }
  Run();
  EXPECT_TRUE(t.events.empty());
}

TEST_F(TextBoxTest, EditingKeysMoveTheInsertionPoint) {
  SetText(box(), "abcd");
  screen.Press(Key::kEnd);
  screen.Press(Key::kLeft);
  screen.Type("X");         // abcXd
  screen.Press(Key::kHome);
  screen.Press(Key::kDelete);  // bcXd
  screen.Press(Key::kRight);
  screen.Press(Key::kBackspace);  // cXd
  screen.Press(Key::kLeft);    // stays at 0
  screen.Type("Y");
  Run();
  EXPECT_EQ(box().text, "YcXd");
  // The last Left finds the insertion point already at 0, so Y goes in front and moves it to 1.
  EXPECT_EQ(box().insertion, 1u);
}

TEST_F(TextBoxTest, ScrollsSidewaysToKeepTheInsertionPointVisible) {
  // The box is 8 cells wide at screen row 3, column 13.
  screen.Type("0123456789");
  Run();
  // After ten characters the insertion point is at 10 and needs a cell of its own, so the 8 cells
  // show characters 3 to 9 and a blank, with the cursor on the last.
  EXPECT_EQ(screen.RowText(3, 13, 8), "3456789 ");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorCol(), 13 + 7);
  screen.Press(Key::kHome);
  Run();
  EXPECT_EQ(screen.RowText(3, 13, 8), "01234567");
  EXPECT_EQ(screen.cursorCol(), 13);
}

TEST_F(TextBoxTest, ShowsCodePage850BytesAsTheirCharacters) {
  SetText(box(), "\x82\x9a\xc9\xcd");
  screen.Press(Key::kNone);  // any input redraws
  Run();
  EXPECT_EQ(screen.RowText(3, 13, 4), "éÜ╔═");
  screen.Type("\x87");  // a typed byte of the code page goes in as it is
  Run();
  EXPECT_EQ(box().text, "\x87\x82\x9a\xc9\xcd");
}

TEST_F(TextBoxTest, ClickPlacesTheInsertionPoint) {
  SetText(t.At("Field", 1), "abcdef");
  // Column 16 is 3 cells into the box, so Z goes in before d. The click also has to move the
  // focus, which SetUp gave to the other box.
  screen.Click(5, 13 + 3);
  screen.Type("Z");
  Run();
  EXPECT_EQ(t.At("Field", 1).text, "abcZdef");
  EXPECT_EQ(t.form.focus, t.Position("Field", 1));
}

}  // namespace
}  // namespace vexlor::forms
