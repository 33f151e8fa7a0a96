// A display file as terminal output, UTF-8, with or without ANSI colours.
//
// With colours: before a run of text whose colours differ from the last
// ones sent comes ESC "[" fg ";" bg "m" (numbers from pc_palette.h); a clear
// screen is ESC "[0m" ESC "[2J" ESC "[H", after which the colours are sent
// again; the output ends with ESC "[0m". Without colours only the text and
// the line ends are written. Line ends become "\n", and the output always
// ends with one so the next prompt starts on a line of its own.
//
// Bytes that would control the terminal (ESC among them) are printed as
// their PC glyphs, so a display file can never send a sequence of its own.
#pragma once

#include <string>
#include <vector>

#include "vexview/display_file.h"

namespace vexlor::vexview {

struct TerminalOptions {
  bool colour = true;
  bool clearScreen = true;  // false: "@CLS@" clears nothing (a viewer of several files)
};

std::string RenderTerminal(const std::vector<Segment>& segments, const TerminalOptions& options);

}  // namespace vexlor::vexview
