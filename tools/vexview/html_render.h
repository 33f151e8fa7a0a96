// A display file as a self-contained HTML page of the screen it leaves: an
// 80-column PC text screen in its palette, monospace, with every row of the
// file (the page does not scroll rows off the top as a 25-row screen would).
// Text wraps at column 80 as on the PC; "@CLS@" blanks the screen and starts
// again at the top; blank cells are light grey on black.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "vexview/display_file.h"

namespace vexlor::vexview {

constexpr size_t kScreenColumns = 80;

struct Cell {
  char byte = ' ';  // code page 850
  Attribute attribute;
  bool operator==(const Cell&) const = default;
};

using ScreenRow = std::array<Cell, kScreenColumns>;

// The screen after the segments, as many rows as the text reached.
std::vector<ScreenRow> LayOutScreen(const std::vector<Segment>& segments);

// The page; `title` (code page 850 bytes, e.g. the file name) heads it.
std::string RenderHtml(const std::vector<Segment>& segments, std::string_view title);

}  // namespace vexlor::vexview
