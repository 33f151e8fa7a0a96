/*
 * Tests the page by reading its spans back as rows of style and text, and tests the grid directly
 * for wrapping and clearing. ReadScreen relies on the exact markup that RenderHtml writes, so a
 * change to the span or pre tags must be made in both places.
 */
#include "vexview/html_render.h"

#include <gtest/gtest.h>

#include "vexview/menu_fixtures.h"

namespace vexlor::vexview {
namespace {

// The page's screen as (colours, text) per span, read back from the HTML so
// the test checks what a browser would paint, not how we wrote it.
struct Span {
  std::string style;
  std::string text;
};

std::vector<std::vector<Span>> ReadScreen(const std::string& page) {
  size_t begin = page.find("<pre class=\"screen\">");
  size_t end = page.find("</pre>");
  // This is EXPECT and not ASSERT because the function returns a value, and ASSERT works only in
  // functions returning void.
  EXPECT_NE(begin, std::string::npos);
  // 20 is the length of the opening pre tag.
  std::string body = page.substr(begin + 20, end - begin - 20);
  std::vector<std::vector<Span>> rows(1);
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    // 7 skips past style=" to the value. Quotes and angle brackets in the text are escaped, so the
    // searches below stop at real markup.
    size_t styleAt = body.find("style=\"", i) + 7;
    size_t styleEnd = body.find('"', styleAt);
    size_t textEnd = body.find("</span>", styleEnd);
    // The 2 skips the quote and bracket that close the opening tag.
    rows.back().push_back({body.substr(styleAt, styleEnd - styleAt),
                           body.substr(styleEnd + 2, textEnd - styleEnd - 2)});
    i = textEnd + 7;
  }
  return rows;
}

const std::string kYellowOnBlack = "color:#FFFF55;background-color:#000000";
const std::string kLightCyanOnBlack = "color:#55FFFF;background-color:#000000";
const std::string kGreyOnBlack = "color:#AAAAAA;background-color:#000000";

TEST(HtmlRenderTest, WorkedExampleMenuCellsHaveTheirColours) {
  std::string page = RenderHtml(ParseDisplayFile(fixtures::WorkedExampleMenu()), "MSG20.BBS");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("<title>MSG20.BBS</title>"), std::string::npos);
  EXPECT_NE(page.find("monospace"), std::string::npos);
  auto rows = ReadScreen(page);
  // The clear screen's own line, then two rows of entries.
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[1].size(), 5u);
  EXPECT_EQ(rows[1][0].style, kYellowOnBlack);
  EXPECT_EQ(rows[1][0].text, "  2 - ");
  EXPECT_EQ(rows[1][1].style, kLightCyanOnBlack);
  EXPECT_EQ(rows[1][1].text, "Games" + std::string(28, ' '));
  EXPECT_EQ(rows[1][3].text, "Main Board" + std::string(23, ' '));
  // Blank cells after the row fill the screen's 80 columns.
  EXPECT_EQ(rows[1][4].style, kGreyOnBlack);
  // Two entries of 6 + 33 = 39 columns take up 78, which leaves 2 blanks; the next row has one
  // entry and so 41.
  EXPECT_EQ(rows[1][4].text, std::string(2, ' '));
  EXPECT_EQ(rows[2][2].text, std::string(80 - 39, ' '));
}

TEST(HtmlRenderTest, BackgroundsTextAndEscaping) {
  auto rows = ReadScreen(RenderHtml(ParseDisplayFile("@X1E<&>\x82\"@X4F!"), "a<b"));
  ASSERT_EQ(rows.size(), 1u);
  // Code 1E is background 1 and foreground 14, so the blue is the background.
  EXPECT_EQ(rows[0][0].style, "color:#FFFF55;background-color:#0000AA");
  EXPECT_EQ(rows[0][0].text, "&lt;&amp;&gt;\u00e9&quot;");
  EXPECT_EQ(rows[0][1].style, "color:#FFFFFF;background-color:#AA0000");
  EXPECT_EQ(rows[0][1].text, "!");
  EXPECT_NE(RenderHtml({}, "a<b").find("<title>a&lt;b</title>"), std::string::npos);
}

TEST(HtmlRenderTest, ScreenWrapsAtColumn80AndClearStartsOver) {
  std::vector<ScreenRow> rows = LayOutScreen(ParseDisplayFile(std::string(81, 'x')));
  // The 81st character lands in the first column of a second row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][79].byte, 'x');
  EXPECT_EQ(rows[1][0].byte, 'x');
  EXPECT_EQ(rows[1][1].byte, ' ');
  rows = LayOutScreen(ParseDisplayFile("old\r\nrows\r\n@CLS@@X02new"));
  ASSERT_EQ(rows.size(), 1u);
  // After the clear, "new" starts again at the top left, and the old rows are gone instead of
  // being overwritten.
  EXPECT_EQ(rows[0][0], (Cell{'n', {0, 2}}));
  EXPECT_EQ(rows[0][3], Cell{});
  // No text means no rows at all, not one blank row.
  EXPECT_TRUE(LayOutScreen(ParseDisplayFile("")).empty());
}

}  // namespace
}  // namespace vexlor::vexview
