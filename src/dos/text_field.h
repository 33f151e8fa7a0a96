// Fixed-width, space-padded text fields of host and configuration records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexlor::dos {

// `text` cut to `width` bytes or padded with spaces on the right to it.
std::string PadField(std::string_view text, size_t width);

// A host field: the bytes before its first NUL, padded to the field's width.
// nullopt when the field holds no NUL at all (a malformed record).
std::optional<std::string> DecodeNulField(std::string_view field);

// Removes trailing blanks (0x20 only; NUL and tabs stay).
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace vexlor::dos
