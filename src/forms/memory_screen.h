// A screen held in memory: tests script its input and read back what the
// form drew, where the cursor is and how often it beeped.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "forms/screen.h"

namespace vexlor::forms {

struct MemoryCell {
  char32_t ch = U' ';
  Style style = Style::kBlank;
};

class MemoryScreen : public Screen {
 public:
  explicit MemoryScreen(int rows = 25, int cols = 80);

  int rows() const override { return rows_; }
  int cols() const override { return cols_; }
  void Put(int row, int col, char32_t ch, Style style) override;
  void PlaceCursor(int row, int col) override;
  void HideCursor() override { cursorVisible_ = false; }
  void Show() override {}
  // The next scripted input; a resize takes effect as it is read. With the
  // script used up, kEnd.
  Input ReadInput() override;
  void Beep() override { ++beeps_; }

  // Script helpers: each character of `text` as a typed byte.
  void Type(std::string_view text);
  void Press(Key key, int times = 1);
  void Click(int row, int col);
  void Resize(int rows, int cols);
  void Send(Input input) { script_.push_back(input); }

  const MemoryCell& At(int row, int col) const;
  // One row as UTF-8, or `width` cells of it from `col`.
  std::string RowText(int row, int col = 0, int width = -1) const;
  // The whole screen, rows joined by "\n".
  std::string Text() const;
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  bool cursorVisible() const { return cursorVisible_; }
  int beeps() const { return beeps_; }
  // The screen as it was each time input was read, so a test can see a
  // message box that is gone by the end.
  const std::vector<std::string>& frames() const { return frames_; }
  bool scriptDone() const { return script_.empty(); }

 private:
  int rows_;
  int cols_;
  std::vector<MemoryCell> cells_;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorVisible_ = false;
  int beeps_ = 0;
  std::deque<Input> script_;
  std::vector<std::string> frames_;
};

}  // namespace vexlor::forms
