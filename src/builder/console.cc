#include "builder/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <unistd.h>

#include <cerrno>

#include "dos/error.h"

namespace vexlor::builder {

std::string SignedNumberText(long value) {
  std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}

// The console lines are bytes ended by CR LF as they stand: Windows' text
// mode would make each LF a CR LF.
StandardOutput::StandardOutput(int fd) : fd_(fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#endif
}

void StandardOutput::Write(std::string_view bytes) {
  // A console that cannot be written to changes nothing of the run.
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PrintLine(Console& out, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  out.Write(line);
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
