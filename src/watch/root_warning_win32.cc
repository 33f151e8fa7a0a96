#include "watch/root_warning.h"

namespace vexlor::watch {

// Windows has no one user whose rights pass every check.
std::string RootOverOthersWarning(const std::vector<ServedNode>&) { return ""; }

}  // namespace vexlor::watch
