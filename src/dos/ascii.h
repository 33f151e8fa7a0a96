// ASCII letters as DOS names fold them; every other byte stays.
#pragma once

namespace vexlor::dos {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace vexlor::dos
