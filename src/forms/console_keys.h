// What a Win32 console key record means to the form. Kept apart from the
// console itself so the translation is tested on every platform.
#pragma once

#include <cstdint>

#include "forms/screen.h"

namespace vexlor::forms {

// The fields of a console key-down record that matter here, with the
// console's own numbers (virtual-key codes, control-key state bits).
struct ConsoleKey {
  uint16_t virtualKey = 0;
  char16_t character = 0;  // the UTF-16 unit typed, 0 for none
  uint32_t controlState = 0;
  bool down = true;  // a press; the console also reports releases
};

// Control-key state bits as the console reports them.
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;

// The input a key record gives, or false for keys the form does not use
// (releases, modifiers alone, Alt with a letter, characters outside code
// page 850).
bool TranslateConsoleKey(const ConsoleKey& key, Input& input);

}  // namespace vexlor::forms
