// Reading a number out of a line of text, the way the host's own language
// reads one: blanks, tabs and line feeds ignored anywhere; sign, digits,
// point, E or D exponent; &H hexadecimal and &O octal integers; reading stops
// at the first byte that cannot continue the number; no number is 0.
#pragma once

#include <string_view>

namespace vexlor::dos {

double ReadNumber(std::string_view text);

// Rounds to the nearest whole number, a half to the even neighbour.
double RoundHalfEven(double value);

}  // namespace vexlor::dos
