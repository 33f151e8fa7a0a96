// Reading a number out of a line of text, the way the host's own language
// reads one: blanks, tabs and line feeds ignored anywhere; sign, digits,
// point, E or D exponent; &H hexadecimal and &O octal integers; reading stops
// at the first byte that cannot continue the number; no number is 0.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::dos {

double ReadNumber(std::string_view text);

// The same reading fed one byte at a time, so a line of any length can be
// read in bounded memory.
class NumberReader {
 public:
  // False once the number has ended; later bytes are ignored.
  bool Feed(char c);
  double Value() const;
  // Whether any digit was read: a text without one has no number.
  bool HasDigits() const { return anyDigit_; }

 private:
  enum class State { kStart, kAmpersand, kRadix, kSign, kInteger, kFraction, kExponentStart, kExponentSign, kExponent, kDone };
  bool End();

  State state_ = State::kStart;
  bool negative_ = false;
  bool anyDigit_ = false;
  int radix_ = 10;
  double radixValue_ = 0;
  std::string digits_;       // significant digits, leading zeros dropped
  long scale_ = 0;           // power of ten the digits are scaled by
  bool exponentNegative_ = false;
  long exponent_ = 0;
};

// A number as a person would write it: 0, 3, -1, 2.5.
std::string NumberForPeople(double value);

// Rounds to the nearest whole number, a half to the even neighbour.
double RoundHalfEven(double value);

}  // namespace vexlor::dos
