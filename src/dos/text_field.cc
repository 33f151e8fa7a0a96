#include "dos/text_field.h"

namespace vexlor::dos {

std::string PadField(std::string_view text, size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::optional<std::string> DecodeNulField(std::string_view field) {
  size_t nul = field.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return PadField(field.substr(0, nul), field.size());
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace vexlor::dos
