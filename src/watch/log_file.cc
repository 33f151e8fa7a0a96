#include "watch/log_file.h"

#include <utility>

namespace vexlor::watch {

LogFileCopy::~LogFileCopy() {
  // A last line without its newline is kept too.
  if (!line_.empty()) AppendToLogFile(hostPath_, line_ + "\n");
}

int LogFileCopy::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

// Line by line, so that a line the file did not take is followed by why.
// All is taken whatever standard error takes: with it closed, the file
// still gets every line.
std::streamsize LogFileCopy::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize at = 0; at < n;) {
    std::streamsize end = at;
    while (end < n && s[end] != '\n') ++end;
    bool whole = end < n;
    if (whole) ++end;
    out_->sputn(s + at, end - at);
    line_.append(s + at, static_cast<size_t>(end - at));
    if (whole) KeepLine();
    at = end;
  }
  return n;
}

int LogFileCopy::sync() { return out_->pubsync(); }

void LogFileCopy::KeepLine() {
  std::string why = AppendToLogFile(hostPath_, line_);
  line_.clear();
  if (why.empty()) {
    failing_ = false;
  } else if (!std::exchange(failing_, true)) {
    std::string said = "vexwatch: cannot append to the log file " + hostPath_ + ": " + why +
                       "; its lines are said here only until it can be written again\n";
    out_->sputn(said.data(), static_cast<std::streamsize>(said.size()));
  }
}

}  // namespace vexlor::watch
