#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "watch/log_file.h"
#include "watch/scoped_fd.h"

namespace vexlor::watch {

std::string AppendToLogFile(const std::string& hostPath, const std::string& bytes) {
  // Without waiting: a FIFO with no reader fails at once, one with a
  // reader is refused below.
  ScopedFd fd(open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd.ok()) return errno == ELOOP ? "a link, not a file" : std::strerror(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? std::strerror(errno) : "nothing was written";
    done += static_cast<size_t>(n);
  }
  return "";
}

}  // namespace vexlor::watch
