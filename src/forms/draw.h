// Drawing helpers shared by the form and its message boxes.
#pragma once

#include <string_view>

#include "forms/form.h"

namespace vexlor::forms {

// Screen position of a control: one cell inside the frame.
inline int ScreenRow(const Control& c) { return c.row + 1; }
inline int ScreenCol(const Control& c) { return c.col + 1; }

// Draws code page 850 bytes from (row, col), at most `width` cells.
void PutBytes(Screen& screen, int row, int col, std::string_view bytes, Style style,
              int width);
void FillCells(Screen& screen, int row, int col, int width, Style style);
// A double-line frame with an optional title centred in its top line.
void DrawFrame(Screen& screen, int top, int left, int rows, int cols, Style style,
               std::string_view title);

bool ScreenTooSmall(const Screen& screen);

// Where an open list shows its items.
struct ListPopup {
  int top = 0;
  int left = 0;
  int width = 0;
  int visible = 0;  // item rows shown
};
// Items fit between the frame's top and bottom lines, below the list when
// they can and above it when more of them fit there.
ListPopup PopupGeometry(const Control& list);
// Whether the open list has items scrolled out of view above or below; each
// shows as a mark in the last cell of the first or last row shown.
bool HiddenAbove(const Form& form);
bool HiddenBelow(const Form& form);

}  // namespace vexlor::forms
