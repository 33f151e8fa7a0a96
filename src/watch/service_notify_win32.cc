// Windows has no service manager that listens on a datagram socket: nothing
// is sent.
#include "watch/service_notify.h"

namespace vexlor::watch {

NotifyTarget TakeNotifyTarget() { return {}; }

std::string SendNotify(const std::string&, std::string_view) { return "no service manager listens"; }

}  // namespace vexlor::watch
