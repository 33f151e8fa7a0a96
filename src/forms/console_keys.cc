#include "forms/console_keys.h"

#include "dos/cp850.h"

namespace vexlor::forms {
namespace {

// Virtual-key codes of the keys the form knows.
constexpr uint16_t kVkBack = 0x08;
constexpr uint16_t kVkTab = 0x09;
constexpr uint16_t kVkReturn = 0x0D;
constexpr uint16_t kVkMenu = 0x12;  // Alt
constexpr uint16_t kVkEscape = 0x1B;
constexpr uint16_t kVkEnd = 0x23;
constexpr uint16_t kVkHome = 0x24;
constexpr uint16_t kVkLeft = 0x25;
constexpr uint16_t kVkUp = 0x26;
constexpr uint16_t kVkRight = 0x27;
constexpr uint16_t kVkDown = 0x28;
constexpr uint16_t kVkDelete = 0x2E;
constexpr uint16_t kVkF4 = 0x73;

constexpr uint32_t kAlt = kLeftAltPressed | kRightAltPressed;
constexpr uint32_t kCtrl = kLeftCtrlPressed | kRightCtrlPressed;

bool NamedKey(const ConsoleKey& key, Key& named) {
  switch (key.virtualKey) {
    case kVkTab: named = key.controlState & kShiftPressed ? Key::kBackTab : Key::kTab; return true;
    case kVkReturn: named = Key::kEnter; return true;
    // Backspace reaches the form as one key, whatever character it carries.
    case kVkBack: named = Key::kBackspace; return true;
    case kVkEscape: named = Key::kEscape; return true;
    case kVkUp: named = Key::kUp; return true;
    case kVkDown: named = key.controlState & kAlt ? Key::kAltDown : Key::kDown; return true;
    case kVkLeft: named = Key::kLeft; return true;
    case kVkRight: named = Key::kRight; return true;
    case kVkHome: named = Key::kHome; return true;
    case kVkEnd: named = Key::kEnd; return true;
    case kVkDelete: named = Key::kDelete; return true;
    case kVkF4: named = Key::kF4; return true;
    default: return false;
  }
}

}  // namespace

bool TranslateConsoleKey(const ConsoleKey& key, Input& input) {
  if (!key.down) {
    // A character entered as Alt and its code on the keypad comes with the
    // release of Alt.
    if (key.virtualKey != kVkMenu || key.character == 0) return false;
    return TranslateConsoleKey(ConsoleKey{0, key.character, 0, true}, input);
  }
  Key named = Key::kNone;
  // Ctrl-C arrives as a key when the console leaves it to the program.
  if (key.character == 3) {
    input = Input{InputKind::kInterrupt};
    return true;
  }
  if (NamedKey(key, named)) {
    input = Input{InputKind::kKey, named};
    return true;
  }
  if (key.character == 12) {
    input = Input{InputKind::kKey, Key::kRedraw};
    return true;
  }
  if (key.character == 0) return false;
  // Alt with a key is a shortcut, not typing; AltGr (reported as Ctrl and
  // Alt together) types the characters it makes.
  uint32_t alt = key.controlState & kAlt;
  if (alt != 0 && (key.controlState & kCtrl) == 0) return false;
  int byte = dos::Cp850FromUnicode(static_cast<char32_t>(key.character));
  if (byte < 0) return false;
  input = Input{InputKind::kChar, Key::kNone, static_cast<unsigned char>(byte)};
  return true;
}

}  // namespace vexlor::forms
