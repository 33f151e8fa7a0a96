#include "builder/console.h"

#include "dos/error.h"

namespace vexlor::builder {

std::string SignedNumberText(long value) {
  std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}

void PrintLine(std::ostream& out, std::string_view text) {
  out << text << "\r\n";
  out.flush();
}

std::string_view TrapLine(int code) {
  switch (code) {
    case dos::kBadFileNameOrNumber: return "Bad file name or number";
    case dos::kFileNotFound: return "File not found";
    case dos::kBadFileName: return "The drive name you specified was not correct.";
    case dos::kDeviceUnavailable: return "The drive you named is unavailable.";
    case dos::kDiskNotReady: return "The drive was not ready. Check the drive!";
    default: return "An unexpected FATAL error has occurred.";
  }
}

}  // namespace vexlor::builder
