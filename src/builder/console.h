// The builder's console report: whole lines ending in CR LF.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vexlor::builder {

// A number after a text: sign position, digits, one trailing blank (" 12 ").
std::string SignedNumberText(long value);

void PrintLine(std::ostream& out, std::string_view text);

// The one line the error trap prints for a failure's code.
std::string_view TrapLine(int code);

}  // namespace vexlor::builder
