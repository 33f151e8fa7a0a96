/*
 * Checks one path component against the 8.3 form and returns the first fault found as a phrase, or
 * an empty string. Shape is checked first, then characters, then lengths, so a name with several
 * faults reports just one.
 */
#include "dos/short_name.h"

namespace vexlor::dos {
namespace {

// Besides letters, digits and bytes of 128 and up.
constexpr std::string_view kMarks = "!#$%&'()-@^_`{}~";

}  // namespace

std::string ShortNameProblem(std::string_view component) {
  if (component == "." || component == "..") return "";
  if (component.empty()) return "the name is empty";
  size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  // Empty when there is no dot or nothing after it; "ABC" and "ABC." both pass.
  std::string_view extension = dot == std::string_view::npos ? "" : component.substr(dot + 1);
  if (extension.find('.') != std::string_view::npos) return "it has more than one dot";
  if (base.empty()) return "nothing comes before its dot";
  // Unsigned, so that bytes of 128 and up compare as 0x80 to 0xFF and not as negative values.
  for (unsigned char c : component) {
    bool fits = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                c == '.' || kMarks.find(static_cast<char>(c)) != std::string_view::npos;
    if (!fits) {
      return c == ' ' ? "it holds a blank"
                      : c < 0x20 || c == 0x7F ? "it holds a control character"
                                              : std::string("it holds '") + static_cast<char>(c) + "'";
    }
  }
  if (base.size() > 8) return std::to_string(base.size()) + " characters before the dot, over 8";
  if (extension.size() > 3) return std::to_string(extension.size()) + " characters after the dot, over 3";
  return "";
}

}  // namespace vexlor::dos
