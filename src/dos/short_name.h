// DOS names: at most eight characters, then a dot and at most three more.
// A longer name in a path that DOS itself runs or opens is cut short or
// refused there ("Illegal command"), whatever the host's folder is called.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::dos {

// Why `component` (one name of a path, no separator) is no DOS name, in
// words that follow "is not a DOS name: "; empty when it is one. "." and
// ".." are names.
std::string ShortNameProblem(std::string_view component);

}  // namespace vexlor::dos
