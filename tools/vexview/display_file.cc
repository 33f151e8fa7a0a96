/*
 * Turns display-file bytes into segments in one pass from left to right. The current colours carry
 * over line ends and clear screens until the next colour code, and each segment records those in
 * force when it was made.
 */
#include "vexview/display_file.h"

namespace vexlor::vexview {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::string_view kClearScreen = "@CLS@";

}  // namespace

std::vector<Segment> ParseDisplayFile(std::string_view bytes) {
  std::vector<Segment> segments;
  Attribute attribute;
  auto appendText = [&](char c) {
    // Text after a line end or clear screen starts a new segment even in unchanged colours.
    if (segments.empty() || segments.back().kind != SegmentKind::kText ||
        segments.back().attribute != attribute) {
      segments.push_back({SegmentKind::kText, attribute, ""});
    }
    segments.back().text += c;
  };

  for (size_t i = 0; i < bytes.size();) {
    std::string_view rest = bytes.substr(i);
    // The length test comes first, so a code cut off at the end is never read past.
    if (rest.size() >= 4 && rest[0] == '@' && rest[1] == 'X' && HexDigit(rest[2]) >= 0 &&
        HexDigit(rest[3]) >= 0) {
      attribute.background = static_cast<uint8_t>(HexDigit(rest[2]));
      attribute.foreground = static_cast<uint8_t>(HexDigit(rest[3]));
      i += 4;
    } else if (rest.starts_with(kClearScreen)) {
      segments.push_back({SegmentKind::kClearScreen, attribute, ""});
      i += kClearScreen.size();
    } else if (rest[0] == '\r' || rest[0] == '\n') {
      segments.push_back({SegmentKind::kLineEnd, attribute, ""});
      i += rest.starts_with("\r\n") ? 2 : 1;
    } else {
      appendText(rest[0]);
      ++i;
    }
  }
  return segments;
}

}  // namespace vexlor::vexview
