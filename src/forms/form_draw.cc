// Draws the form, its controls and an open list, and places the cursor as
// the focused control wants it.
#include <algorithm>
#include <string>

#include "dos/cp850.h"
#include "forms/draw.h"

namespace vexlor::forms {
namespace {

constexpr int kMaxVisibleItems = 8;
constexpr char32_t kListArrow = U'\u25BC';
constexpr char32_t kMoreAbove = U'\u25B2';
constexpr char32_t kMoreBelow = U'\u25BC';

int Cells(std::string_view bytes) { return static_cast<int>(bytes.size()); }

struct LineGlyphs {
  char32_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr LineGlyphs kSingleLine = {U'\u2500', U'\u2502', U'\u250C',
                                    U'\u2510', U'\u2514', U'\u2518'};
constexpr LineGlyphs kDoubleLine = {U'\u2550', U'\u2551', U'\u2554',
                                    U'\u2557', U'\u255A', U'\u255D'};

// Fills a rectangle and draws its outline.
void DrawBoxLines(Screen& screen, int top, int left, int rows, int cols, Style style,
                  const LineGlyphs& g) {
  int bottom = top + rows - 1;
  int right = left + cols - 1;
  for (int r = top; r <= bottom; ++r) FillCells(screen, r, left, cols, style);
  for (int x = left + 1; x < right; ++x) {
    screen.Put(top, x, g.horizontal, style);
    screen.Put(bottom, x, g.horizontal, style);
  }
  for (int r = top + 1; r < bottom; ++r) {
    screen.Put(r, left, g.vertical, style);
    screen.Put(r, right, g.vertical, style);
  }
  screen.Put(top, left, g.topLeft, style);
  screen.Put(top, right, g.topRight, style);
  screen.Put(bottom, left, g.bottomLeft, style);
  screen.Put(bottom, right, g.bottomRight, style);
}

// Compares addresses, so c has to be a reference into form.controls; a copy would not count as
// focused.
bool Focused(const Form& form, const Control& c) {
  return form.focus >= 0 && &form.controls[form.focus] == &c;
}

// Right-aligns the caption: "Name:" in a width of 10 starts 5 cells in. A caption wider than the
// label starts at its left edge and loses its tail.
void DrawLabel(Screen& screen, const Control& c) {
  FillCells(screen, ScreenRow(c), ScreenCol(c), c.width, Style::kLabel);
  int start = std::max(0, c.width - Cells(c.caption));
  PutBytes(screen, ScreenRow(c), ScreenCol(c) + start, c.caption, Style::kLabel, c.width);
}

void DrawTextBox(Screen& screen, const Control& c, bool focused) {
  Style style = focused ? Style::kFieldFocused : Style::kField;
  FillCells(screen, ScreenRow(c), ScreenCol(c), c.width, style);
  std::string_view shown(c.text);
  // The clamp covers a text that has become shorter than scroll, since remove_prefix is undefined
  // beyond the view's size.
  shown.remove_prefix(std::min(c.scroll, shown.size()));
  PutBytes(screen, ScreenRow(c), ScreenCol(c), shown, style, c.width);
}

void DrawClosedList(Screen& screen, const Control& c, bool focused) {
  Style style = focused ? Style::kFieldFocused : Style::kField;
  FillCells(screen, ScreenRow(c), ScreenCol(c), c.width, style);
  if (c.selected >= 0) {
    // The last cell is kept for the arrow, so an item gets one cell less than the control's width.
    PutBytes(screen, ScreenRow(c), ScreenCol(c), c.items[c.selected], style, c.width - 1);
  }
  screen.Put(ScreenRow(c), ScreenCol(c) + c.width - 1, kListArrow, style);
}

void DrawButton(Screen& screen, const Control& c, bool focused) {
  Style style = focused ? Style::kButtonFocused : Style::kButton;
  DrawBoxLines(screen, ScreenRow(c), ScreenCol(c), c.height, c.width, style, kSingleLine);
  // "Go" in a width of 10 starts at (10 - 2) / 2 = 4, and a height of 3 puts it on the box's
  // middle row. PlaceFocusCursor repeats this sum to sit on the caption's first letter, so both
  // have to change together.
  int start = std::max(0, (c.width - Cells(c.caption)) / 2);
  PutBytes(screen, ScreenRow(c) + c.height / 2, ScreenCol(c) + start, c.caption, style,
           c.width);
}

// Covers controls already on screen, so DrawForm calls it after them. Popup row i shows item
// listTop + i, and the cursor goes to the highlighted row in place of the focused control.
void DrawOpenList(const Form& form, Screen& screen) {
  const Control& c = form.controls[form.openList];
  ListPopup p = PopupGeometry(c);
  // The marks take the last cell of the first or last row shown.
  int markCol = p.left + p.width - 1;
  bool hiddenAbove = HiddenAbove(form);
  bool hiddenBelow = HiddenBelow(form);
  for (int i = 0; i < p.visible; ++i) {
    int item = form.listTop + i;
    Style style = item == form.listHighlight ? Style::kListItemHighlighted : Style::kListItem;
    FillCells(screen, p.top + i, p.left, p.width, style);
    if (item < static_cast<int>(c.items.size())) {
      PutBytes(screen, p.top + i, p.left, c.items[item], style, p.width);
    }
    // Comes after the item text, so the mark covers the text's last cell and is not overwritten by
    // it.
    if (i == 0 && hiddenAbove) screen.Put(p.top + i, markCol, kMoreAbove, style);
    if (i == p.visible - 1 && hiddenBelow) screen.Put(p.top + i, markCol, kMoreBelow, style);
  }
  screen.PlaceCursor(p.top + form.listHighlight - form.listTop, p.left);
}

void PlaceFocusCursor(const Form& form, Screen& screen) {
  if (form.focus < 0) {
    screen.HideCursor();
    return;
  }
  const Control& c = form.controls[form.focus];
  switch (c.kind) {
    case ControlKind::kTextBox: {
      // Turns a byte position into a cell of the box: insertion 12 with scroll 3 is cell 9. The
      // test keeps the unsigned difference from wrapping.
      size_t offset = c.insertion >= c.scroll ? c.insertion - c.scroll : 0;
      screen.PlaceCursor(ScreenRow(c), ScreenCol(c) + static_cast<int>(offset));
      break;
    }
    case ControlKind::kList:
      screen.PlaceCursor(ScreenRow(c), ScreenCol(c));
      break;
    case ControlKind::kButton: {
      int start = std::max(0, (c.width - Cells(c.caption)) / 2);
      screen.PlaceCursor(ScreenRow(c) + c.height / 2, ScreenCol(c) + start);
      break;
    }
    case ControlKind::kLabel:
      screen.HideCursor();
      break;
  }
}

void DrawSmallTerminalNotice(Screen& screen) {
  for (int r = 0; r < screen.rows(); ++r) FillCells(screen, r, 0, screen.cols(), Style::kNotice);
  std::string need = "Please make the terminal at least " + std::to_string(kFormCols) + " x " +
                     std::to_string(kMinScreenRows) + ".";
  std::string have = "It is " + std::to_string(screen.cols()) + " x " +
                     std::to_string(screen.rows()) + " now.";
  PutBytes(screen, 0, 0, need, Style::kNotice, screen.cols());
  PutBytes(screen, 1, 0, have, Style::kNotice, screen.cols());
  screen.HideCursor();
}

}  // namespace

void PutBytes(Screen& screen, int row, int col, std::string_view bytes, Style style,
              int width) {
  // Both the text's length and the field's width limit the count; a width of zero or less draws
  // nothing.
  int n = std::min(width, Cells(bytes));
  for (int i = 0; i < n; ++i) {
    screen.Put(row, col + i, dos::Cp850ToUnicode(static_cast<unsigned char>(bytes[i])), style);
  }
}

void FillCells(Screen& screen, int row, int col, int width, Style style) {
  for (int i = 0; i < width; ++i) screen.Put(row, col + i, U' ', style);
}

void DrawFrame(Screen& screen, int top, int left, int rows, int cols, Style style,
               std::string_view title) {
  DrawBoxLines(screen, top, left, rows, cols, style, kDoubleLine);
  if (!title.empty()) {
    int width = Cells(title) + 2;
    // A blank on either side sets the title off from the line. In 80 columns "Test Form" has 9
    // cells, so width is 11 and start is (80 - 11) / 2 = 34: blanks at 34 and 44, text from 35 to
    // 43.
    int start = left + std::max(1, (cols - width) / 2);
    screen.Put(top, start, U' ', style);
    // cols - 4 leaves a long title room for the two corners and the two blanks.
    PutBytes(screen, top, start + 1, title, style, cols - 4);
    screen.Put(top, start + 1 + std::min(Cells(title), cols - 4), U' ', style);
  }
}

bool ScreenTooSmall(const Screen& screen) {
  return screen.rows() < kMinScreenRows || screen.cols() < kFormCols;
}

ListPopup PopupGeometry(const Control& list) {
  // Items stay inside the frame, on the form's inner rows, so the same
  // rows serve whether or not the frame's bottom line is on screen.
  constexpr int kFirstInnerRow = 1;
  constexpr int kLastInnerRow = kFormRows - 2;
  int n = std::min(static_cast<int>(list.items.size()), kMaxVisibleItems);
  int below = std::max(0, kLastInnerRow - ScreenRow(list));
  int above = std::max(0, ScreenRow(list) - kFirstInnerRow);
  ListPopup p;
  p.left = ScreenCol(list);
  p.width = list.width;
  // Opens below when all n items fit there or when there is no more room above. A list on screen
  // row 20 with 8 items has 23 - 20 = 3 rows below and 20 - 1 = 19 above, so it fills rows 12 to
  // 19, directly over the list's own row. On row 9 it has 14 rows below and starts at row 10.
  if (n <= below || below >= above) {
    p.visible = std::min(n, below);
    p.top = ScreenRow(list) + 1;
  } else {
    p.visible = std::min(n, above);
    p.top = ScreenRow(list) - p.visible;
  }
  return p;
}

bool HiddenAbove(const Form& form) { return form.openList >= 0 && form.listTop > 0; }

// Counts the rows PopupGeometry really gives, which are fewer than the items when there are more
// than kMaxVisibleItems or too little room. With 12 items, 8 visible and listTop 4, 4 + 8 = 12 and
// nothing is left below.
bool HiddenBelow(const Form& form) {
  if (form.openList < 0) return false;
  const Control& list = form.controls[form.openList];
  return form.listTop + PopupGeometry(list).visible < static_cast<int>(list.items.size());
}

void DrawForm(const Form& form, Screen& screen) {
  if (ScreenTooSmall(screen)) {
    DrawSmallTerminalNotice(screen);
    return;
  }
  // The backgrounds come first, since the frame and controls are painted over them. This pass
  // colours whole rows, and the next turns the columns from 80 on back to blank.
  for (int r = 0; r < screen.rows(); ++r) {
    FillCells(screen, r, 0, screen.cols(), r < kFormRows ? Style::kForm : Style::kBlank);
  }
  for (int r = 0; r < kFormRows; ++r) {
    FillCells(screen, r, kFormCols, screen.cols() - kFormCols, Style::kBlank);
  }
  DrawFrame(screen, 0, 0, kFormRows, kFormCols, Style::kForm, form.caption);
  for (const Control& c : form.controls) {
    bool focused = Focused(form, c);
    switch (c.kind) {
      case ControlKind::kLabel: DrawLabel(screen, c); break;
      case ControlKind::kTextBox: DrawTextBox(screen, c, focused); break;
      case ControlKind::kList: DrawClosedList(screen, c, focused); break;
      case ControlKind::kButton: DrawButton(screen, c, focused); break;
    }
  }
  if (form.openList >= 0) {
    DrawOpenList(form, screen);
  } else {
    PlaceFocusCursor(form, screen);
  }
}

}  // namespace vexlor::forms
