// What typed keys the editor's fields accept. Each returns the code to
// insert, 0 to discard the key.
#pragma once

namespace vexlor::editor {

constexpr int kEnterCode = 13;

// Directories: 33 to 127 and Backspace (8), small letters as capitals; blanks,
// other control codes and 128 to 255 are discarded. Enter is discarded too;
// the editor moves the focus on it.
int DirectoryKeyCode(int code);

// The file name: the same codes as a directory, Enter included among those
// discarded.
int FileNameKeyCode(int code);

}  // namespace vexlor::editor
