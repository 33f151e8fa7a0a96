// A DOS path whose backslashes a shell took out on the way in.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::dos {

// For a DOS path given on the command line with a drive letter and no
// separator after it ("C:VEXLORNODE1"), most likely typed unquoted so that
// the shell took its backslashes: a hint to quote it, else empty. The
// hint's example is the path's own drive letter and `example` after
// `prefix`, in single quotes: 'C:\VEXLOR\NODE1', or 'node=C:\QUAREL\NODE1'
// for a path given as a value.
std::string UnquotedPathHint(std::string_view path, std::string_view prefix = "",
                             std::string_view example = "\\VEXLOR\\NODE1");

}  // namespace vexlor::dos
