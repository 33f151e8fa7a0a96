// Fixed-width, space-padded text fields of host and configuration records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlor::dos {

// `text` cut to `width` bytes or padded with spaces on the right to it.
std::string PadField(std::string_view text, size_t width);

// A host field: the bytes before its first NUL, padded with spaces to the
// field's width, written to `out` (field.size() bytes). False when the field
// holds no NUL at all (a malformed record).
bool DecodeNulField(std::string_view field, char* out);

// Removes trailing blanks (0x20 only; NUL and tabs stay).
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace vexlor::dos
