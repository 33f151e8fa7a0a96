// What typed keys do in the editor's fields and lists.
#include "editor/key_filters.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace vexlor::editor {
namespace {

using forms::Key;
using testing::EditorFixture;

// Checks the two key filters directly, then the same rules through a running form, where typed
// keys pass the filter before they change a box or a list. The form tests also cover what the
// filters alone cannot show: where Enter moves the focus, and that lists ignore typed text.
TEST(KeyFiltersTest, AcceptPrintableBytesAndBackspaceWithCapitals) {
  struct Case {
    int code;
    int expected;
  };
  // Covers both ends of the accepted range: 32 is dropped while "!" (33) passes, and 127 passes
  // while 128 is dropped. Code 8 is the one control code let through.
  const Case cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'\\', '\\'}, {':', ':'}, {'!', '!'}, {127, 127},
      {8, 8},     {32, 0},    {13, 0},    {9, 0},     {0, 0},     {31, 0},    {128, 0},
      {0x82, 0},  {255, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryKeyCode(c.code), c.expected) << c.code;
    EXPECT_EQ(FileNameKeyCode(c.code), c.expected) << c.code;
  }
}

class EditorKeysTest : public EditorFixture {};

TEST_F(EditorKeysTest, DirectoryFieldTakesCapitalsAndDropsBlanks) {
  Start();
  // Emptied first, because the box starts with the default directory.
  forms::SetText(control("Text1", 0), "");
  screen.Type("c:\\bbs x\x82");
  Continue();
  EXPECT_EQ(control("Text1", 0).text, "C:\\BBSX");
  // Reads one column past the seven letters, to show that nothing was painted for the dropped
  // keys.
  EXPECT_EQ(screen.RowText(4, 27, 8), "C:\\BBSX ");
}

TEST_F(EditorKeysTest, EnterMovesDownTheDirectoriesThenToTheFirstColourList) {
  Start();
  screen.Press(Key::kEnd);
  screen.Type("\\a");
  screen.Press(Key::kEnter);
  Continue();
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Text1", 1));
  // Leaving the field stored the directories; Enter itself inserted nothing.
  EXPECT_EQ(config::FieldText(editor->record.mainDirectory).substr(0, 12), "C:\\QUAREL\\A ");
  // Two more presses go through the third directory to the first colour list. Its unchanged text
  // shows that Enter inserts nothing on the way.
  screen.Press(Key::kEnter);
  screen.Press(Key::kEnter);
  Continue();
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Combo1", 0));
  EXPECT_EQ(control("Text1", 2).text, "C:\\QUAREL");
}

TEST_F(EditorKeysTest, FileNameTakesCapitalsAndEnterDoesNothing) {
  Start();
  FocusOn("Text2");
  forms::SetText(control("Text2"), "");
  screen.Type("my cfg.x");
  screen.Press(Key::kEnter);
  Continue();
  EXPECT_EQ(control("Text2").text, "MYCFG.X");
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Text2"));
}

TEST_F(EditorKeysTest, ListsDiscardTypedKeys) {
  Start();
  for (const char* name : {"Combo1", "Combo2", "Combo3", "Combo4"}) {
    FocusOn(name);
    // Neither a letter, a digit nor Backspace may move the selection: entry 15 is Default (colour
    // 16), and entry 0 is No.
    screen.Type("ay 1");
    screen.Press(Key::kBackspace);
    screen.Press(Key::kEnter);
    Continue();
    EXPECT_EQ(control(name).selected, std::string(name) == "Combo1" ? 15 : 0) << name;
  }
  EXPECT_EQ(testing::RecordBytes(editor->record), testing::RecordBytes(testing::DefaultRecord()));
}

}  // namespace
}  // namespace vexlor::editor
