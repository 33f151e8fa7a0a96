/*
 * Renders parsed segments in two steps: LayOutScreen plays them onto a grid of 80-column rows, and
 * RenderHtml writes that grid as coloured spans inside one pre element. Escaping happens only when
 * a run is written, so the grid holds one raw byte per cell and columns stay true.
 */
#include "vexview/html_render.h"

#include "dos/cp850.h"
#include "vexview/pc_palette.h"

namespace vexlor::vexview {
namespace {

// HTML-escapes the few ASCII bytes that need it (code page 850 keeps them
// where ASCII has them), then converts to UTF-8.
std::string EscapedText(std::string_view cp850) {
  std::string escaped;
  for (char c : cp850) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return dos::Cp850ToUtf8(escaped);
}

// Both colours index the palette directly and must be 0 to 15, which a single hexadecimal digit
// guarantees.
std::string SpanStart(const Attribute& a) {
  return std::string("<span style=\"color:") + kRgb[a.foreground] +
         ";background-color:" + kRgb[a.background] + "\">";
}

}  // namespace

std::vector<ScreenRow> LayOutScreen(const std::vector<Segment>& segments) {
  std::vector<ScreenRow> rows;
  size_t row = 0, column = 0;
  auto cellAt = [&]() -> Cell& {
    // Rows come into being only when a character is written, so line ends at the end of a file add
    // none, while rows skipped earlier are filled in as blanks.
    if (rows.size() <= row) rows.resize(row + 1);
    return rows[row][column];
  };
  for (const Segment& s : segments) {
    switch (s.kind) {
      case SegmentKind::kText:
        for (char c : s.text) {
          cellAt() = {c, s.attribute};
          // The wrap happens right after column 80 is filled, so a line end following exactly 80
          // characters leaves a blank row.
          if (++column == kScreenColumns) ++row, column = 0;
        }
        break;
      case SegmentKind::kLineEnd:
        ++row, column = 0;
        break;
      case SegmentKind::kClearScreen:
        rows.clear();
        row = column = 0;
        break;
    }
  }
  return rows;
}

std::string RenderHtml(const std::vector<Segment>& segments, std::string_view title) {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapedText(title) +
      "</title>\n<style>\n"
      "body { background-color: #202020; }\n"
      "pre.screen { display: inline-block; margin: 1em; padding: 0.5em; "
      "background-color: #000000; color: #AAAAAA; "
      "font-family: \"DejaVu Sans Mono\", \"Courier New\", monospace; "
      "font-size: 16px; line-height: 1.15; }\n"
      "</style>\n</head>\n<body>\n<pre class=\"screen\">";
  std::vector<ScreenRow> rows = LayOutScreen(segments);
  for (size_t r = 0; r < rows.size(); ++r) {
    // One span per run of cells in the same colours; every row is a full
    // 80 cells so backgrounds paint the width of the screen.
    const ScreenRow& cells = rows[r];
    for (size_t c = 0; c < kScreenColumns;) {
      std::string run;
      size_t end = c;
      // The first cell always matches itself, so each run has at least one cell and the outer loop
      // moves on.
      while (end < kScreenColumns && cells[end].attribute == cells[c].attribute) {
        run += cells[end++].byte;
      }
      page += SpanStart(cells[c].attribute) + EscapedText(run) + "</span>";
      c = end;
    }
    if (r + 1 < rows.size()) page += '\n';
  }
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

}  // namespace vexlor::vexview
