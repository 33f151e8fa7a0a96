// Modal message boxes answered by scripted keys, and the beep.
#include "forms/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "forms/memory_screen.h"
#include "test_form.h"

namespace vexlor::forms {
namespace {

using testing::TestForm;

// Answers message boxes with scripted input and checks the result, the drawing and how a run ends
// from inside a box. ShowMessageBox does not return until it has an answer, so each test that
// opens one queues the input first. The box is gone again once the call returns, so its look is
// read from the frames that MemoryScreen keeps at each input read, not from the final screen.
struct AnswerCase {
  const char* what;
  BoxButtons buttons;
  std::vector<Input> keys;
  int answer;
};

Input KeyInput(Key key) { return Input{InputKind::kKey, key}; }

TEST(MessageBoxTest, KeysAnswerTheBox) {
  // Row and column stay at their default of 0, so this click hits the top left corner, away from
  // the buttons.
  Input click{InputKind::kClick};
  const AnswerCase cases[] = {
      {"Enter on OK", BoxButtons::kOk, {KeyInput(Key::kEnter)}, kAnswerOk},
      {"Escape with OK only", BoxButtons::kOk, {KeyInput(Key::kEscape)}, kAnswerOk},
      {"Enter at first", BoxButtons::kOkCancel, {KeyInput(Key::kEnter)}, kAnswerOk},
      {"Right then Enter", BoxButtons::kOkCancel,
       {KeyInput(Key::kRight), KeyInput(Key::kEnter)}, kAnswerCancel},
      {"Tab twice then Enter", BoxButtons::kOkCancel,
       {KeyInput(Key::kTab), KeyInput(Key::kTab), KeyInput(Key::kEnter)}, kAnswerOk},
      {"Left wraps to Cancel", BoxButtons::kOkCancel,
       {KeyInput(Key::kLeft), KeyInput(Key::kEnter)}, kAnswerCancel},
      {"Escape", BoxButtons::kOkCancel, {KeyInput(Key::kEscape)}, kAnswerCancel},
      {"Ctrl-C", BoxButtons::kOkCancel, {Input{InputKind::kInterrupt}}, kAnswerCancel},
      {"Space presses", BoxButtons::kOkCancel,
       {KeyInput(Key::kRight), Input{InputKind::kChar, Key::kNone, ' '}}, kAnswerCancel},
      {"typed letters ignored", BoxButtons::kOk,
       {Input{InputKind::kChar, Key::kNone, 'x'}, KeyInput(Key::kEnter)}, kAnswerOk},
      {"click beside the buttons ignored", BoxButtons::kOk,
       {click, KeyInput(Key::kEnter)}, kAnswerOk},
  };
  for (const AnswerCase& c : cases) {
    TestForm t;
    MemoryScreen screen;
    LoadForm(t.form, screen);
    for (const Input& input : c.keys) screen.Send(input);
    EXPECT_EQ(ShowMessageBox(t.form, "Message", "Title", c.buttons), c.answer) << c.what;
    // An empty script shows that the box read on to the last input, so an ignored letter or click
    // did not answer it early.
    EXPECT_TRUE(screen.scriptDone()) << c.what;
  }
}

// Row and cell column of `text` in a frame of MemoryScreen::frames().
std::pair<int, int> FindInFrame(const std::string& frame, const std::string& text) {
  int row = 0;
  size_t lineStart = 0;
  while (lineStart <= frame.size()) {
    // The last line has no newline; min turns npos into the frame's length, and lineStart then
    // passes the end and stops the loop.
    size_t lineEnd = std::min(frame.find('\n', lineStart), frame.size());
    std::string line = frame.substr(lineStart, lineEnd - lineStart);
    size_t at = line.find(text);
    if (at != std::string::npos) {
      int col = 0;
      // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a three-byte frame
      // character such as "═" adds one column, not three.
      for (size_t i = 0; i < at; ++i) col += (line[i] & 0xC0) != 0x80;
      return {row, col};
    }
    ++row;
    lineStart = lineEnd + 1;
  }
  return {-1, -1};
}

TEST(MessageBoxTest, ShowsTitleMessageAndButtonsOverTheFormAndClicksAnswer) {
  const std::string message = "Warning - configuration has changed, select save to save ";
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  screen.Press(Key::kEnter);
  ASSERT_EQ(ShowMessageBox(t.form, message, "Save me..", BoxButtons::kOkCancel), kAnswerOk);
  // The last frame was taken as Enter was read, with the box still up. It is copied because later
  // reads add to the vector and may move its strings.
  const std::string frame = screen.frames().back();
  EXPECT_NE(frame.find("Test Form"), std::string::npos);
  EXPECT_NE(frame.find(" Save me.. "), std::string::npos);
  EXPECT_NE(frame.find("Warning - configuration has changed, select save to save"),
            std::string::npos);
  auto [row, col] = FindInFrame(frame, "[ OK ]  [ Cancel ]");
  // Rows 9 to 15 pass, a band around the middle row 12 of the 25-row screen.
  EXPECT_GT(row, 8);
  EXPECT_LT(row, 16);
  // Once answered, the form is drawn again without the box.
  EXPECT_EQ(screen.Text().find("Save me.."), std::string::npos);

  // "[ OK ]" and two spaces take eight cells, so col + 10 is the "C" of Cancel. The same message
  // and buttons put the second box in the same place.
  screen.Click(row, col + 10);
  EXPECT_EQ(ShowMessageBox(t.form, message, "Save me..", BoxButtons::kOkCancel),
            kAnswerCancel);
}

TEST(MessageBoxTest, LongMessagesWrapInsideTheBox) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  screen.Press(Key::kEnter);
  // A run of 100 letters without a space is wider than the 80-column screen, so it has to be
  // broken inside the word.
  std::string name(100, 'N');
  ShowMessageBox(t.form, "Cannot open " + name + ": file not found", "File error",
                 BoxButtons::kOk);
  const std::string frame = screen.frames().back();
  auto [first, col] = FindInFrame(frame, "Cannot open");
  auto [last, lastCol] = FindInFrame(frame, ": file not found");
  EXPECT_GT(last, first);
  EXPECT_GE(col, 1);
  // ": file not found" is 16 cells long, so it must end by column 78 and leave the last column
  // free.
  EXPECT_LT(lastCol + 16, 80);
}

TEST(MessageBoxTest, EndOfInputOrTerminationInsideABoxEndsTheRun) {
  for (InputKind kind : {InputKind::kEnd, InputKind::kTerminate}) {
    TestForm t;
    MemoryScreen screen;
    t.At("Go").onPressed = [&](int) {
      ShowMessageBox(t.form, "Sure?", "Question", BoxButtons::kOkCancel);
      t.events.push_back("after box");
    };
    // The interrupt presses Go, whose handler opens the box; the next input is therefore read by
    // the box and not by the form.
    screen.Send(Input{InputKind::kInterrupt});
    screen.Send(Input{kind});
    RunResult expected = kind == InputKind::kEnd ? RunResult::kInputEnded
                                                 : RunResult::kTerminated;
    EXPECT_EQ(RunForm(t.form, screen), expected);
    // The handler must not carry on after the box as if it had been answered, so the line behind
    // the call leaves no event.
    EXPECT_EQ(std::count(t.events.begin(), t.events.end(), "after box"), 0);
  }
}

TEST(MessageBoxTest, BeepRingsTheScreen) {
  TestForm t;
  MemoryScreen screen;
  LoadForm(t.form, screen);
  Beep(t.form);
  Beep(t.form);
  EXPECT_EQ(screen.beeps(), 2);
}

}  // namespace
}  // namespace vexlor::forms
