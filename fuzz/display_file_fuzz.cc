// vexview's reader of display files and its three renderings. A code that
// cannot be read is shown as text: no byte of the file is lost or made up,
// and nothing from the file can reach the terminal as a control sequence or
// the page as markup.
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vexview/display_file.h"
#include "vexview/html_render.h"
#include "vexview/terminal_render.h"

using namespace vexlor;
using vexview::Segment;
using vexview::SegmentKind;

namespace {

// Bytes that can be part of a code or a line end; every other byte is text
// wherever it stands.
bool MayBeCode(unsigned char c) {
  return c == '@' || c == 'X' || c == 'C' || c == 'L' || c == 'S' || c == '\r' || c == '\n' ||
         std::isxdigit(c);
}

struct Totals {
  size_t textBytes = 0;
  size_t lineEnds = 0;
  size_t clears = 0;
  std::array<size_t, 256> plainBytes{};  // per byte value, those never in a code
};

Totals Check(std::string_view input, const std::vector<Segment>& segments) {
  Totals t;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    FUZZ_CHECK(s.attribute.background <= 15 && s.attribute.foreground <= 15);
    switch (s.kind) {
      case SegmentKind::kText:
        FUZZ_CHECK(!s.text.empty());
        FUZZ_CHECK(s.text.find_first_of("\r\n") == std::string::npos);
        // Runs of one colour are one segment.
        if (i > 0 && segments[i - 1].kind == SegmentKind::kText) {
          FUZZ_CHECK(segments[i - 1].attribute != s.attribute);
        }
        t.textBytes += s.text.size();
        for (char c : s.text) {
          if (!MayBeCode(static_cast<unsigned char>(c))) ++t.plainBytes[static_cast<unsigned char>(c)];
        }
        break;
      case SegmentKind::kLineEnd:
        FUZZ_CHECK(s.text.empty());
        ++t.lineEnds;
        break;
      case SegmentKind::kClearScreen:
        FUZZ_CHECK(s.text.empty());
        ++t.clears;
        break;
    }
  }
  std::array<size_t, 256> inputPlain{};
  size_t breaks = 0;
  for (char c : input) {
    auto b = static_cast<unsigned char>(c);
    if (!MayBeCode(b)) ++inputPlain[b];
    if (b == '\r' || b == '\n') ++breaks;
  }
  FUZZ_CHECK(t.plainBytes == inputPlain);
  // Every CR and LF ends a line, alone or as a pair; what is neither text
  // nor a line end nor "@CLS@" is colour codes of four bytes.
  FUZZ_CHECK(t.lineEnds <= breaks && 2 * t.lineEnds >= breaks);
  size_t codeBytes = t.textBytes + breaks + 5 * t.clears;
  FUZZ_CHECK(codeBytes <= input.size() && (input.size() - codeBytes) % 4 == 0);
  return t;
}

// The text as read: line ends as LF, clear screens as FF.
std::string Plain(const std::vector<Segment>& segments) {
  std::string out;
  for (const Segment& s : segments) {
    if (s.kind == SegmentKind::kText) out += s.text;
    if (s.kind == SegmentKind::kLineEnd) out += '\n';
    if (s.kind == SegmentKind::kClearScreen) out += '\f';
  }
  return out;
}

void CheckTerminal(const std::vector<Segment>& segments, const Totals& t) {
  std::string plain = vexview::RenderTerminal(segments, {.colour = false, .clearScreen = true});
  // UTF-8 of at most three bytes per character; anything shown ends with a
  // line end, so the next prompt starts on a line of its own.
  FUZZ_CHECK(plain.size() <= 3 * t.textBytes + t.lineEnds + 1);
  FUZZ_CHECK(plain.empty() || plain.back() == '\n');
  for (char c : plain) {
    auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(b == '\n' || (b >= 0x20 && b != 0x7f));
  }

  std::string coloured = vexview::RenderTerminal(segments, {.colour = true, .clearScreen = true});
  // The only escapes are the viewer's own colour and clear sequences.
  for (size_t i = 0; i < coloured.size(); ++i) {
    auto b = static_cast<unsigned char>(coloured[i]);
    if (b == 0x1b) {
      FUZZ_CHECK(i + 1 < coloured.size() && coloured[i + 1] == '[');
      size_t end = coloured.find_first_not_of("0123456789;", i + 2);
      FUZZ_CHECK(end != std::string::npos && std::string_view("mJH").find(coloured[end]) != std::string_view::npos);
      i = end;
      continue;
    }
    FUZZ_CHECK(b == '\n' || (b >= 0x20 && b != 0x7f));
  }
  FUZZ_CHECK(coloured.size() >= plain.size());
}

size_t CountOf(std::string_view text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

// Markup bytes in the file give the same page structure as harmless ones.
void CheckHtml(std::string_view input, const std::vector<Segment>& segments) {
  std::string defused(input);
  for (char& c : defused) {
    if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'') c = 'x';
  }
  std::vector<Segment> harmless = vexview::ParseDisplayFile(defused);
  std::string page = vexview::RenderHtml(segments, input.substr(0, 40));
  std::string reference = vexview::RenderHtml(harmless, std::string_view(defused).substr(0, 40));
  FUZZ_CHECK(CountOf(page, '<') == CountOf(reference, '<'));
  FUZZ_CHECK(CountOf(page, '>') == CountOf(reference, '>'));

  std::vector<vexview::ScreenRow> screen = vexview::LayOutScreen(segments);
  FUZZ_CHECK(screen.size() == vexview::LayOutScreen(harmless).size());
  for (const vexview::ScreenRow& row : screen) {
    for (const vexview::Cell& cell : row) {
      FUZZ_CHECK(cell.attribute.background <= 15 && cell.attribute.foreground <= 15);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = fuzz::Bytes(data, size);
  std::vector<Segment> segments = vexview::ParseDisplayFile(input);
  Totals totals = Check(input, segments);
  CheckTerminal(segments, totals);
  CheckHtml(input, segments);

  // No code spans a byte that is always text, so two files joined by one
  // read as the two files with that byte between them.
  size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  std::string_view a = std::string_view(input).substr(0, cut);
  std::string_view b = std::string_view(input).substr(cut);
  std::string joined = std::string(a) + "z" + std::string(b);
  FUZZ_CHECK(Plain(vexview::ParseDisplayFile(joined)) ==
             Plain(vexview::ParseDisplayFile(a)) + "z" + Plain(vexview::ParseDisplayFile(b)));
  return 0;
}
