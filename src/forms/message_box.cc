/*
 * Runs a modal dialog as its own input loop inside the caller's handler. The layout is worked out
 * once from the message, title and buttons, then drawing and click testing both use it, so a click
 * is matched against the cells that were drawn. Each pass redraws the form with the box on top and
 * handles one input, until an answer is set or an exception ends the run.
 */
#include "forms/message_box.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "forms/draw.h"

namespace vexlor::forms {
namespace {

// With the frame and a blank on both sides, the widest text still leaves six columns of the form
// uncovered.
constexpr int kMaxTextWidth = kFormCols - 10;

// Breaks the message at blanks into lines of at most `width` bytes; a word
// longer than that is cut.
std::vector<std::string> WrapMessage(const std::string& message, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < message.size()) {
    size_t end = message.find(' ', pos);
    if (end == std::string::npos) end = message.size();
    std::string word = message.substr(pos, end - pos);
    // Steps over the blank. A second blank in a row gives an empty word, which still adds one
    // blank to a line already begun.
    pos = end + 1;
    // At width 10, a word of 25 bytes gives two full lines, and its last 5 bytes start a line that
    // later words can join.
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::move(line));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
      // A moved-from string has no guaranteed contents, so it is emptied before reuse.
      line.clear();
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // An empty message still gives one empty line.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

struct BoxLayout {
  std::vector<std::string> lines;
  std::vector<std::string> labels;  // button captions
  int top = 0;
  int left = 0;
  int rows = 0;
  int cols = 0;
  int buttonRow = 0;
  std::vector<int> buttonCols;
};

// For a short message with OK and Cancel, the captions take 6 + 2 and 10 + 2 cells, 20 in all, so
// the box is 24 wide and the captions start at left + 3 and left + 11.
BoxLayout Layout(const std::string& message, const std::string& title, BoxButtons buttons) {
  BoxLayout box;
  box.lines = WrapMessage(message, kMaxTextWidth);
  box.labels = buttons == BoxButtons::kOk ? std::vector<std::string>{"[ OK ]"}
                                          : std::vector<std::string>{"[ OK ]", "[ Cancel ]"};
  int buttonsWidth = 0;
  for (const std::string& label : box.labels) buttonsWidth += static_cast<int>(label.size()) + 2;
  int inner = std::max(static_cast<int>(title.size()) + 2, buttonsWidth);
  for (const std::string& line : box.lines) inner = std::max(inner, static_cast<int>(line.size()));
  box.cols = std::min(inner + 4, kFormCols);
  // The five extra rows are the two frame lines, a blank above and below the text, and the
  // buttons.
  box.rows = static_cast<int>(box.lines.size()) + 5;
  box.top = std::max(0, (kFormRows - box.rows) / 2);
  box.left = std::max(0, (kFormCols - box.cols) / 2);
  box.buttonRow = box.top + box.rows - 2;
  int x = box.left + (box.cols - buttonsWidth) / 2 + 1;
  for (const std::string& label : box.labels) {
    box.buttonCols.push_back(x);
    x += static_cast<int>(label.size()) + 2;
  }
  return box;
}

void DrawBox(Form& form, const BoxLayout& box, const std::string& title, int highlight) {
  Screen& screen = *form.screen;
  DrawForm(form, screen);
  DrawFrame(screen, box.top, box.left, box.rows, box.cols, Style::kBox, title);
  for (size_t i = 0; i < box.lines.size(); ++i) {
    PutBytes(screen, box.top + 2 + static_cast<int>(i), box.left + 2, box.lines[i], Style::kBox,
             box.cols - 4);
  }
  for (size_t i = 0; i < box.labels.size(); ++i) {
    Style style = static_cast<int>(i) == highlight ? Style::kButtonFocused : Style::kButton;
    PutBytes(screen, box.buttonRow, box.buttonCols[i], box.labels[i], style, box.cols);
  }
  // Two cells in is the first letter of the caption, after the bracket and blank.
  screen.PlaceCursor(box.buttonRow, box.buttonCols[highlight] + 2);
  screen.Show();
}

// Gives the button's index from 0, or -1. The two blanks between captions belong to neither
// button.
int ButtonAt(const BoxLayout& box, int row, int col) {
  if (row != box.buttonRow) return -1;
  for (size_t i = 0; i < box.labels.size(); ++i) {
    int left = box.buttonCols[i];
    if (col >= left && col < left + static_cast<int>(box.labels[i].size())) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

int ShowMessageBox(Form& form, const std::string& message, const std::string& title,
                   BoxButtons buttons) {
  if (form.screen == nullptr) throw std::logic_error("message box before the form is loaded");
  // A list left open would otherwise still be open after the answer.
  form.openList = -1;
  BoxLayout box = Layout(message, title, buttons);
  int count = static_cast<int>(box.labels.size());
  // Answers are button numbers from 1, so the count is also the number of the last button.
  int escapeAnswer = count;  // Cancel where there is one, else OK
  int highlight = 0;
  int answer = 0;
  while (answer == 0) {
    DrawBox(form, box, title, highlight);
    Input input = form.screen->ReadInput();
    switch (input.kind) {
      // The exception also leaves the handler that opened the box, so no code there acts on an
      // answer that was not given.
      case InputKind::kTerminate: throw RunInterrupted{RunResult::kTerminated};
      case InputKind::kEnd: throw RunInterrupted{RunResult::kInputEnded};
      case InputKind::kInterrupt: answer = escapeAnswer; break;
      case InputKind::kChar:
        if (input.code == ' ') answer = highlight + 1;
        break;
      case InputKind::kClick: {
        int hit = ButtonAt(box, input.row, input.col);
        if (hit >= 0) answer = hit + 1;
        break;
      }
      case InputKind::kKey:
        switch (input.key) {
          case Key::kEnter: answer = highlight + 1; break;
          case Key::kEscape: answer = escapeAnswer; break;
          case Key::kLeft:
          // Adding count - 1 steps back without going negative: from 0 of 2 it gives 1.
          case Key::kBackTab: highlight = (highlight + count - 1) % count; break;
          case Key::kRight:
          case Key::kTab: highlight = (highlight + 1) % count; break;
          default: break;
        }
        break;
      // The next pass draws everything again at the new size.
      case InputKind::kResize: break;
    }
  }
  // Drawing the form again is what removes the box.
  DrawForm(form, *form.screen);
  form.screen->Show();
  return answer;
}

void Beep(Form& form) {
  if (form.screen != nullptr) form.screen->Beep();
}

}  // namespace vexlor::forms
