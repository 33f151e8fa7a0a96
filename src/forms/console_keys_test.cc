/*
 * Feeds a table of console key records to TranslateConsoleKey and compares each result with the
 * form input expected, needing no console to do so.
 */
#include "forms/console_keys.h"

#include <gtest/gtest.h>

namespace vexlor::forms {
namespace {

// One record and its expected result. When known is false, the fields after it are fillers and are
// not compared.
struct KeyCase {
  const char* what;
  ConsoleKey key;
  bool known;
  InputKind kind;
  Key named;
  unsigned char code;
};

// Records as a Windows console (and wine's, from a terminal) reports them.
TEST(ConsoleKeys, RecordsBecomeFormInput) {
  // A key's fourth value, down, defaults to true, so only the releases spell it out. Several cases
  // depend on the order of the checks. Ctrl-Backspace is settled by its virtual key before its
  // character 0x7F is looked at. Alt alone rejects a letter, but Alt with Ctrl lets it through as
  // typing. A released Alt that carries a character is translated again as a press without control
  // state, so its own Alt bit does not reject it.
  const KeyCase cases[] = {
      {"Tab", {0x09, u'\t', 0}, true, InputKind::kKey, Key::kTab, 0},
      {"Shift-Tab", {0x09, u'\t', kShiftPressed}, true, InputKind::kKey, Key::kBackTab, 0},
      {"Enter", {0x0D, u'\r', 0}, true, InputKind::kKey, Key::kEnter, 0},
      {"Backspace", {0x08, 8, 0}, true, InputKind::kKey, Key::kBackspace, 0},
      {"Ctrl-Backspace sends DEL", {0x08, 0x7F, kLeftCtrlPressed}, true, InputKind::kKey,
       Key::kBackspace, 0},
      {"Escape", {0x1B, 0x1B, 0}, true, InputKind::kKey, Key::kEscape, 0},
      {"Down", {0x28, 0, 0}, true, InputKind::kKey, Key::kDown, 0},
      {"Alt-Down", {0x28, 0, kLeftAltPressed}, true, InputKind::kKey, Key::kAltDown, 0},
      {"Home", {0x24, 0, 0}, true, InputKind::kKey, Key::kHome, 0},
      {"Delete", {0x2E, 0, 0}, true, InputKind::kKey, Key::kDelete, 0},
      {"F4", {0x73, 0, 0}, true, InputKind::kKey, Key::kF4, 0},
      {"Ctrl-L", {0x4C, 12, kLeftCtrlPressed}, true, InputKind::kKey, Key::kRedraw, 0},
      {"Ctrl-C as a key", {0x43, 3, kRightCtrlPressed}, true, InputKind::kInterrupt, Key::kNone,
       0},
      {"letter", {0x41, u'a', 0}, true, InputKind::kChar, Key::kNone, 'a'},
      {"backslash", {0xDC, u'\\', 0}, true, InputKind::kChar, Key::kNone, '\\'},
      {"e acute as its byte", {0, u'\u00E9', 0}, true, InputKind::kChar, Key::kNone, 0x82},
      {"AltGr character", {0x51, u'@', kRightAltPressed | kLeftCtrlPressed}, true,
       InputKind::kChar, Key::kNone, '@'},
      {"Alt-letter", {0x58, u'x', kLeftAltPressed}, false, InputKind::kEnd, Key::kNone, 0},
      {"Shift alone", {0x10, 0, kShiftPressed}, false, InputKind::kEnd, Key::kNone, 0},
      {"unknown sequence", {0, 0, 0}, false, InputKind::kEnd, Key::kNone, 0},
      {"euro sign", {0, u'\u20AC', 0}, false, InputKind::kEnd, Key::kNone, 0},
      {"a release", {0x41, u'a', 0, false}, false, InputKind::kEnd, Key::kNone, 0},
      {"Alt released after its keypad code", {0x12, u'\u00E9', kLeftAltPressed, false}, true,
       InputKind::kChar, Key::kNone, 0x82},
      {"Alt released alone", {0x12, 0, 0, false}, false, InputKind::kEnd, Key::kNone, 0},
  };
  for (const KeyCase& c : cases) {
    // Made new for each case, so no value from an earlier key can satisfy a later check.
    Input input;
    EXPECT_EQ(TranslateConsoleKey(c.key, input), c.known) << c.what;
    // A key that is not used leaves the input as it was, so there is nothing to compare.
    if (!c.known) continue;
    EXPECT_EQ(input.kind, c.kind) << c.what;
    EXPECT_EQ(input.key, c.named) << c.what;
    EXPECT_EQ(input.code, c.code) << c.what;
  }
}

}  // namespace
}  // namespace vexlor::forms
