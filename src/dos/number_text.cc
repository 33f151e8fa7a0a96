#include "dos/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

namespace vexlor::dos {
namespace {

// Beyond this many significant digits a double cannot tell the difference.
constexpr size_t kMaxDigits = 800;
constexpr long kExponentLimit = 1000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters get their hexadecimal value first, and the radix check then rejects what is too large:
// '8' in radix 8 gives -1, as does a byte that is no digit.
int DigitValue(char c, int radix) {
  int v = -1;
  if (IsDigit(c)) v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < radix ? v : -1;
}

bool IsExponentMark(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

}  // namespace

bool NumberReader::End() {
  state_ = State::kDone;
  return false;
}

bool NumberReader::Feed(char c) {
  if (state_ == State::kDone) return false;
  if (c == ' ' || c == '\t' || c == '\n') return true;
  switch (state_) {
    case State::kStart:
      if (c == '&') return state_ = State::kAmpersand, true;
      if (c == '+' || c == '-') return negative_ = c == '-', state_ = State::kSign, true;
      [[fallthrough]];
    case State::kSign:
      if (IsDigit(c) || c == '.') {
        state_ = State::kInteger;
        return Feed(c);
      }
      return End();
    case State::kAmpersand:
      if (c == 'H' || c == 'h') return radix_ = 16, state_ = State::kRadix, true;
      if (c == 'O' || c == 'o') return radix_ = 8, state_ = State::kRadix, true;
      return End();
    case State::kRadix: {
      int d = DigitValue(c, radix_);
      if (d < 0) return End();
      radixValue_ = radixValue_ * radix_ + d;
      anyDigit_ = true;
      return true;
    }
    case State::kInteger:
    case State::kFraction:
      if (IsDigit(c)) {
        anyDigit_ = true;
        bool fraction = state_ == State::kFraction;
        if (digits_.empty() && c == '0') {
          if (fraction) --scale_;
        } else if (digits_.size() < kMaxDigits) {
          digits_ += c;
          if (fraction) --scale_;
        } else if (!fraction) {
          ++scale_;  // a dropped integer digit still counts a place
        }
        return true;
      }
      if (c == '.' && state_ == State::kInteger) return state_ = State::kFraction, true;
      if (IsExponentMark(c) && anyDigit_) return state_ = State::kExponentStart, true;
      return End();
    case State::kExponentStart:
      if (c == '+' || c == '-') return exponentNegative_ = c == '-', state_ = State::kExponentSign, true;
      [[fallthrough]];
    case State::kExponentSign:
    case State::kExponent:
      if (!IsDigit(c)) return End();
      state_ = State::kExponent;
      exponent_ = std::min(kExponentLimit, exponent_ * 10 + (c - '0'));
      return true;
    case State::kDone:
      break;
  }
  return false;
}

double NumberReader::Value() const {
  if (radix_ != 10) return radixValue_;
  if (digits_.empty()) return 0;
  // "12.5E1" has digits "125", scale -1 and exponent 1, so the text becomes "125e0".
  long power = scale_ + (exponentNegative_ ? -exponent_ : exponent_);
  std::string text = (negative_ ? "-" : "") + digits_ + "e" + std::to_string(power);
  // from_chars reads the same whatever the user's locale says, rounds
  // correctly, and leaves the value alone when it is out of range: then the
  // number is too large (infinite) or too small (zero) for a double.
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Power plus digit count tells the magnitude: "1E400" gives 401, so infinite; "1E-400" gives
    // -399, so zero.
    bool huge = power + static_cast<long>(digits_.size()) > 0;
    value = huge ? HUGE_VAL : 0.0;
    if (negative_) value = -value;
  }
  return value;
}

double ReadNumber(std::string_view text) {
  NumberReader reader;
  for (char c : text) {
    if (!reader.Feed(c)) break;
  }
  return reader.Value();
}

std::string NumberForPeople(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// nearbyint follows the current rounding mode, so halves go to even only while the default mode is
// in force.
double RoundHalfEven(double value) { return std::nearbyint(value); }

}  // namespace vexlor::dos
