/*
 * Keeps a grid of cells that the form draws into and a queue of inputs that a test fills in
 * advance. Reading an input first saves the whole screen as text, then takes the front of the
 * queue, so every frame shows what was visible when that input arrived. A queued resize leaves the
 * grid alone until it is read.
 */
#include "forms/memory_screen.h"

#include <stdexcept>

#include "dos/cp850.h"

namespace vexlor::forms {

MemoryScreen::MemoryScreen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

void MemoryScreen::Put(int row, int col, char32_t ch, Style style) {
  // Drawing outside the grid is dropped, whereas At throws for the same position.
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  cells_[static_cast<size_t>(row * cols_ + col)] = MemoryCell{ch, style};
}

void MemoryScreen::PlaceCursor(int row, int col) {
  cursorRow_ = row;
  cursorCol_ = col;
  cursorVisible_ = true;
}

Input MemoryScreen::ReadInput() {
  frames_.push_back(Text());
  if (script_.empty()) return Input{};
  Input input = script_.front();
  script_.pop_front();
  if (input.kind == InputKind::kResize) {
    rows_ = input.row;
    cols_ = input.col;
    // The old contents are not carried over: the grid is blank until the form draws again.
    cells_.assign(static_cast<size_t>(rows_ * cols_), MemoryCell{});
  }
  return input;
}

void MemoryScreen::Type(std::string_view text) {
  for (char c : text) {
    // The cast keeps bytes above 127 from turning into negative codes.
    script_.push_back(Input{InputKind::kChar, Key::kNone, static_cast<unsigned char>(c)});
  }
}

void MemoryScreen::Press(Key key, int times) {
  for (int i = 0; i < times; ++i) script_.push_back(Input{InputKind::kKey, key});
}

void MemoryScreen::Click(int row, int col) {
  script_.push_back(Input{InputKind::kClick, Key::kNone, 0, row, col});
}

void MemoryScreen::Resize(int rows, int cols) {
  script_.push_back(Input{InputKind::kResize, Key::kNone, 0, rows, cols});
}

const MemoryCell& MemoryScreen::At(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    throw std::out_of_range("cell outside the screen");
  }
  return cells_[static_cast<size_t>(row * cols_ + col)];
}

std::string MemoryScreen::RowText(int row, int col, int width) const {
  // A negative width means up to the end of the row; 10 cells from column 75 of 80 give 5.
  int end = width < 0 ? cols_ : std::min(cols_, col + width);
  std::string out;
  for (int c = col; c < end; ++c) dos::AppendUtf8(out, At(row, c).ch);
  return out;
}

std::string MemoryScreen::Text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0) out += '\n';
    out += RowText(r);
  }
  return out;
}

}  // namespace vexlor::forms
