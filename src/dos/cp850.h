// Code page 850: the single-byte text of the host's files.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::dos {

// Capital of one byte: a-z and the small accented letters of the code page.
unsigned char Cp850Capital(unsigned char byte);
std::string Cp850Capitals(std::string_view text);

// The Unicode character a byte shows as (0x00-0x1F as the PC glyphs).
char32_t Cp850ToUnicode(unsigned char byte);
// The byte that shows as `ch`, -1 if none does; where two bytes show the
// same character, the one of 0x80 and above.
int Cp850FromUnicode(char32_t ch);
// Appends one character in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// Converts bytes to UTF-8 for display only; stored texts stay bytes.
std::string Cp850ToUtf8(std::string_view text);

}  // namespace vexlor::dos
