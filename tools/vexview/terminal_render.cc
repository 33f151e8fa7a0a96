/*
 * Walks the segments once, in order, and appends what each one needs to a single string. Two
 * pieces of state pass between segments: the colours last sent, which spare repeated sequences,
 * and whether the output stands at a line start, which decides the closing newline.
 */
#include "vexview/terminal_render.h"

#include <optional>

#include "dos/cp850.h"
#include "vexview/pc_palette.h"

namespace vexlor::vexview {

std::string RenderTerminal(const std::vector<Segment>& segments, const TerminalOptions& options) {
  std::string out;
  std::optional<Attribute> sent;  // nothing sent yet: the terminal's own colours
  bool atLineStart = true;
  for (const Segment& s : segments) {
    switch (s.kind) {
      case SegmentKind::kText:
        // An empty optional differs from every attribute, so the first text sends its colours even
        // when they are the defaults.
        if (options.colour && sent != s.attribute) {
          // White on blue (15 on 1) gives 97 and 34 + 10 = 44.
          out += "\x1b[" + std::to_string(kAnsiForeground[s.attribute.foreground]) + ";" +
                 std::to_string(kAnsiForeground[s.attribute.background] + kAnsiBackgroundOffset) +
                 "m";
          sent = s.attribute;
        }
        out += dos::Cp850ToUtf8(s.text);
        atLineStart = false;
        break;
      case SegmentKind::kLineEnd:
        out += '\n';
        atLineStart = true;
        break;
      case SegmentKind::kClearScreen:
        if (options.colour && options.clearScreen) {
          out += "\x1b[0m\x1b[2J\x1b[H";
          sent.reset();
          atLineStart = true;
        }
        break;
    }
  }
  if (options.colour) out += "\x1b[0m";
  if (!atLineStart) out += '\n';
  return out;
}

}  // namespace vexlor::vexview
