// The terminal as the forms layer sees it: a grid of styled cells, a cursor,
// a stream of input events and a beep. The ncurses backend drives a real
// terminal; the in-memory one lets tests script keys and read back cells.
#pragma once

#include <cstdint>

namespace vexlor::forms {

// What a cell is drawn as; each backend picks the colours.
enum class Style : uint8_t {
  kForm,          // form background, frame and caption
  kLabel,
  kField,         // text boxes and closed lists
  kFieldFocused,
  kButton,
  kButtonFocused,
  kListItem,      // an open list's items
  kListItemHighlighted,
  kBox,           // message box background and text
  kNotice,        // the small-terminal notice
  kBlank,         // cells beyond the form on a larger terminal
};

// Keys that produce no character; characters come as InputKind::kChar.
enum class Key : uint8_t {
  kNone,
  kTab,
  kBackTab,
  kEnter,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kDelete,
  kF4,
  kAltDown,
  kRedraw,  // Ctrl-L
};

enum class InputKind : uint8_t {
  kKey,
  kChar,       // `code` holds a code page 850 byte
  kClick,      // left mouse button at `row`, `col`
  kResize,     // the terminal now has `row` rows and `col` columns
  kInterrupt,  // Ctrl-C
  kTerminate,  // SIGTERM or SIGHUP: end at once, save nothing
  kEnd,        // no more input (the end of a scripted test)
};

struct Input {
  InputKind kind = InputKind::kEnd;
  Key key = Key::kNone;
  unsigned char code = 0;
  int row = 0;
  int col = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int rows() const = 0;
  virtual int cols() const = 0;
  // Cells outside the screen are ignored, so callers may draw clipped.
  virtual void Put(int row, int col, char32_t ch, Style style) = 0;
  virtual void PlaceCursor(int row, int col) = 0;
  virtual void HideCursor() = 0;
  // Makes what was drawn since the last call visible.
  virtual void Show() = 0;
  // Blocks until the next input event.
  virtual Input ReadInput() = 0;
  virtual void Beep() = 0;
};

}  // namespace vexlor::forms
