/*
 * Pads, decodes and trims text fields whose unused end is filled with blanks.
 */
#include "dos/text_field.h"

#include <cstdint>
#include <cstring>

namespace vexlor::dos {

std::string PadField(std::string_view text, size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

// The NUL is looked for before anything is written, so on false `out` is untouched. The memcpy
// needs `out` not to overlap the field.
bool DecodeNulField(std::string_view field, char* out) {
  const void* nul = std::memchr(field.data(), '\0', field.size());
  if (!nul) return false;
  size_t length = static_cast<size_t>(static_cast<const char*>(nul) - field.data());
  std::memcpy(out, field.data(), length);
  std::memset(out + length, ' ', field.size() - length);
  return true;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  // Eight blanks at a time first: a padded field is mostly blanks.
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  // For "x  y" and 17 blanks, end goes from 21 to 13 to 5 by eights, then to 4.
  size_t end = text.size();
  uint64_t word;
  while (end >= 8 && (std::memcpy(&word, text.data() + end - 8, 8), word == kEightBlanks)) end -= 8;
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

}  // namespace vexlor::dos
