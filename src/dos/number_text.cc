#include "dos/number_text.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include <locale.h>

namespace vexlor::dos {
namespace {

// Walks the text, skipping the blanks that never count.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  int Peek() {
    while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  void Take() { ++pos_; }

 private:
  static bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int DigitValue(int c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v >= 0 && v < base ? v : -1;
}

double ReadRadixInteger(Cursor& in, int base) {
  double value = 0;
  for (int d; (d = DigitValue(in.Peek(), base)) >= 0; in.Take()) value = value * base + d;
  return value;
}

}  // namespace

double ReadNumber(std::string_view text) {
  Cursor in(text);
  if (in.Peek() == '&') {
    in.Take();
    int kind = in.Peek();
    if (kind == 'H' || kind == 'h') { in.Take(); return ReadRadixInteger(in, 16); }
    if (kind == 'O' || kind == 'o') { in.Take(); return ReadRadixInteger(in, 8); }
    return 0;
  }
  // Gather the accepted characters and let strtod do the decimal arithmetic,
  // so the result is the correctly rounded double.
  std::string number;
  if (in.Peek() == '+' || in.Peek() == '-') { number += static_cast<char>(in.Peek()); in.Take(); }
  bool digits = false;
  for (; IsDigit(in.Peek()); in.Take()) { number += static_cast<char>(in.Peek()); digits = true; }
  if (in.Peek() == '.') {
    in.Take();
    number += '.';
    for (; IsDigit(in.Peek()); in.Take()) { number += static_cast<char>(in.Peek()); digits = true; }
  }
  if (!digits) return 0;
  int e = in.Peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    in.Take();
    std::string exponent = "e";
    if (in.Peek() == '+' || in.Peek() == '-') { exponent += static_cast<char>(in.Peek()); in.Take(); }
    bool expDigits = false;
    for (; IsDigit(in.Peek()); in.Take()) {
      // Beyond a few digits the exponent already over- or underflows.
      if (exponent.size() < 8) exponent += static_cast<char>(in.Peek());
      expDigits = true;
    }
    if (expDigits) number += exponent;
  }
  // The C locale keeps "." the decimal point whatever the user's locale says.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(number.c_str(), nullptr, cLocale);
}

double RoundHalfEven(double value) { return std::nearbyint(value); }

}  // namespace vexlor::dos
