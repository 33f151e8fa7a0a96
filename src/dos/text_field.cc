#include "dos/text_field.h"

#include <cstring>

namespace vexlor::dos {

std::string PadField(std::string_view text, size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

bool DecodeNulField(std::string_view field, char* out) {
  const void* nul = std::memchr(field.data(), '\0', field.size());
  if (!nul) return false;
  size_t length = static_cast<size_t>(static_cast<const char*>(nul) - field.data());
  std::memcpy(out, field.data(), length);
  std::memset(out + length, ' ', field.size() - length);
  return true;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace vexlor::dos
