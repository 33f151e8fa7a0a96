// The service's log kept in a file as well (--log FILE), for a service that
// no journal keeps: a scheduled task's console, a start without systemd.
// Every line said on standard error is also appended to the file, whole and
// in one write, so that lines of two writers never mix. The file is opened
// anew for each line: it may be moved away or removed while the service runs.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

namespace vexlor::watch {

// Appends `bytes` to the regular file at `hostPath`, made when missing (a
// link at its name is not followed, a FIFO or a device refused at once).
// Returns why it could not, or "" when done.
std::string AppendToLogFile(const std::string& hostPath, const std::string& bytes);

// Passes everything to `out` as it comes, and appends each line, once its
// newline comes, to the log file. A file that cannot be written is said on
// `out` once, until a line reaches it again.
class LogFileCopy : public std::streambuf {
 public:
  LogFileCopy(std::streambuf* out, std::string hostPath) : out_(out), hostPath_(std::move(hostPath)) {}
  ~LogFileCopy() override;

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Appends the line taken so far, its newline included.
  void KeepLine();

  std::streambuf* out_;
  std::string hostPath_;
  std::string line_;
  bool failing_ = false;
};

}  // namespace vexlor::watch
