// Reading a number out of a line of the node information file (and of a
// colour line of the legacy configuration).
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/number_text.h"
#include "fuzz_check.h"

using namespace vexlor;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string WithoutIgnored(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!IsIgnored(c)) out += c;
  }
  return out;
}

// The text with a blank, a tab or a line feed put in at many places, chosen
// by the input itself.
std::string WithInserted(std::string_view text) {
  static const char kIgnored[] = {' ', '\t', '\n'};
  std::string out;
  unsigned step = text.empty() ? 1 : static_cast<unsigned char>(text[0]) % 4 + 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % step == 0) out += kIgnored[i % 3];
    out += text[i];
  }
  out += kIgnored[text.size() % 3];
  return out;
}

bool IsDigitOf(char c, int base) {
  if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  return c >= '0' && c <= '7';
}

// "&H" or "&O" and a run of digits of the base, up to 13 of them so the
// value is exact: the integer itself.
void CheckRadix(std::string_view text) {
  for (int base : {16, 8}) {
    std::string digits;
    for (char c : text) {
      if (!IsDigitOf(c, base) || digits.size() == 13) break;
      digits += c;
    }
    double expected = digits.empty() ? 0.0 : static_cast<double>(std::stoull(digits, nullptr, base));
    std::string prefix = base == 16 ? "&H" : "&o";
    FUZZ_CHECK(dos::ReadNumber(prefix + digits) == expected);
    // Bytes that cannot continue the number end it.
    FUZZ_CHECK(dos::ReadNumber(prefix + digits + "G9") == expected);
  }
}

// Leading zeros never change a number, in the mantissa or the exponent.
void CheckLeadingZeros(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || digits.size() == 20) break;
    digits += c;
  }
  if (digits.empty()) return;
  std::string zeros(text.size() % 24, '0');
  double plain = dos::ReadNumber(digits);
  FUZZ_CHECK(dos::ReadNumber(zeros + digits) == plain);
  double scaled = dos::ReadNumber("7E" + digits);
  FUZZ_CHECK(dos::ReadNumber("7E" + zeros + digits) == scaled);
  FUZZ_CHECK(dos::ReadNumber("7D-" + zeros + digits) == dos::ReadNumber("7e-" + digits));
}

// A plain decimal number (sign, digits, point, E or D exponent of at most
// four digits) reads as the correctly rounded double, as strtod reads it.
void CheckDecimal(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return;
  std::string c(text.substr(0, i));
  if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
    c += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) c += text[i++];
    size_t from = i;
    size_t n = digits();
    if (n == 0 || n > 4) return;
    c += text.substr(from, n);
  }
  if (i != text.size()) return;
  FUZZ_CHECK(dos::ReadNumber(text) == std::strtod(c.c_str(), nullptr));  // -0 and 0 alike
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::Bytes(data, size);
  double value = dos::ReadNumber(text);
  FUZZ_CHECK(!std::isnan(value));

  // Blanks, tabs and line feeds count nowhere.
  FUZZ_CHECK(SameBits(dos::ReadNumber(WithoutIgnored(text)), value));
  FUZZ_CHECK(SameBits(dos::ReadNumber(WithInserted(text)), value));

  // Text after a byte that cannot continue any number is never read.
  FUZZ_CHECK(SameBits(dos::ReadNumber(text + "\x01" + text), value));

  double rounded = dos::RoundHalfEven(value);
  FUZZ_CHECK(!std::isnan(rounded));
  FUZZ_CHECK(rounded == std::floor(rounded));
  if (std::isfinite(value)) {
    FUZZ_CHECK(std::fabs(rounded - value) <= 0.5);
    if (std::fabs(rounded - value) == 0.5) FUZZ_CHECK(std::fmod(rounded, 2.0) == 0.0);
  }

  CheckRadix(text);
  CheckLeadingZeros(text);
  CheckDecimal(text);
  return 0;
}
