// The colours each style is drawn in, as PC text colours, shared by the
// terminal backends.
#pragma once

#include "forms/screen.h"

namespace vexlor::forms {

struct StyleColours {
  int fg;  // PC colour 0-15, -1 for the terminal's default
  int bg;
};

// Labels 14 on 3, fields 0 on 7, buttons on 1, the form 0 on 3.
constexpr StyleColours ColoursOf(Style style) {
  switch (style) {
    case Style::kForm: return {0, 3};
    case Style::kLabel: return {14, 3};
    case Style::kField: return {0, 7};
    case Style::kFieldFocused: return {15, 1};
    case Style::kButton: return {15, 1};
    case Style::kButtonFocused: return {1, 15};
    case Style::kListItem: return {0, 7};
    case Style::kListItemHighlighted: return {15, 1};
    case Style::kBox: return {0, 7};
    case Style::kNotice: return {-1, -1};
    case Style::kBlank: return {-1, -1};
  }
  return {-1, -1};
}

constexpr int kStyleCount = static_cast<int>(Style::kBlank) + 1;

}  // namespace vexlor::forms
