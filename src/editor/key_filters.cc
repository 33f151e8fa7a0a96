/*
 * Maps a typed character code to the code a text field inserts, or to 0.
 */
#include "editor/key_filters.h"

namespace vexlor::editor {

int DirectoryKeyCode(int code) {
  if (code == 8) return code;
  if (code < 33 || code > 127) return 0;
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  return code;
}

int FileNameKeyCode(int code) { return DirectoryKeyCode(code); }

}  // namespace vexlor::editor
