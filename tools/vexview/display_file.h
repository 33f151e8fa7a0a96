// Reading the host's display-file language: "@X" and two hexadecimal digits
// set the colours (background digit first, then foreground, PC palette),
// "@CLS@" clears the screen, CR LF ends a line, every other byte is code
// page 850 text. Hexadecimal digits are taken in either case. A code that
// cannot be read ("@XZ1", "@X" at the end, "@cls@") is text like any other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor::vexview {

// A PC text attribute: palette indexes 0-15 for background and foreground.
struct Attribute {
  uint8_t background = 0;
  uint8_t foreground = 7;  // light grey on black, the screen at start
  bool operator==(const Attribute&) const = default;
};

enum class SegmentKind { kText, kLineEnd, kClearScreen };

struct Segment {
  SegmentKind kind = SegmentKind::kText;
  Attribute attribute;  // the colours in force at this point
  std::string text;     // kText only: code page 850 bytes, never empty
  bool operator==(const Segment&) const = default;
};

// The file as a sequence of segments; runs of text in one colour are one
// segment. CR LF, a lone CR and a lone LF each end a line.
std::vector<Segment> ParseDisplayFile(std::string_view bytes);

}  // namespace vexlor::vexview
