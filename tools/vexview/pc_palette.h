// The 16 colours of the PC text screen, in palette order: black, blue,
// green, cyan, red, magenta, brown, light grey, dark grey, light blue, light
// green, light cyan, light red, light magenta, yellow, white.
#pragma once

#include <cstdint>

namespace vexlor::vexview {

// ANSI foreground SGR numbers: PC blue is 1 but ANSI blue is 34, so the
// table maps rather than adds. The bright half (8-15) uses 90-97; a
// background adds 10 (40-47, 100-107), so backgrounds 8-15 show bright,
// not blinking.
constexpr int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kAnsiBackgroundOffset = 10;

// The colours a VGA card shows, as CSS hexadecimal.
constexpr const char* kRgb[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

}  // namespace vexlor::vexview
