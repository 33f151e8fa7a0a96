// The node information file's lines, as the host writes them: the builder
// reads the caller from them, the service sees whether the file is whole
// and which menus its caller's level names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlor::layout {

// The lines the host writes; fewer means the file is not whole.
constexpr int kNodeInfoLines = 20;

// Feeds bytes in and hands each line's bytes to `Sink` by the node file's
// line rules: CR ends a line and takes one LF after it; a lone LF is text;
// NUL is dropped; 0x1A ends the data. sink.Byte(line, c) and
// sink.LineEnd(line) are called with lines counted from 0.
template <typename Sink>
class LineSplitter {
 public:
  LineSplitter(int limit, Sink& sink) : limit_(limit), sink_(sink) {}

  // Returns false once no more bytes are wanted.
  bool Feed(std::string_view chunk) {
    for (char c : chunk) {
      if (done()) return false;
      if (afterCr_) {
        afterCr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\x1a') {
        ended_ = true;
        break;
      }
      if (c == '\0') continue;
      if (c == '\n') sawBareLineFeed_ = true;  // one after CR was taken above
      if (c == '\r') {
        EndLine();
        afterCr_ = true;
        continue;
      }
      sink_.Byte(lines_, c);
      inLine_ = true;
    }
    return !done();
  }

  // The number of complete lines; a last line without its line end counts.
  int Finish() {
    if (inLine_ && lines_ < limit_) EndLine();
    return lines_;
  }
  // A line feed not after a carriage return: a file written with LF line ends.
  bool sawBareLineFeed() const { return sawBareLineFeed_; }

 private:
  bool done() const { return ended_ || lines_ >= limit_; }
  void EndLine() {
    sink_.LineEnd(lines_++);
    inLine_ = false;
  }

  int limit_;
  Sink& sink_;
  int lines_ = 0;
  bool inLine_ = false;
  bool afterCr_ = false;
  bool ended_ = false;
  bool sawBareLineFeed_ = false;
};

// Splits DOS text into at most `limit` lines by the rules above. Fewer
// lines come back when the data ends first.
std::vector<std::string> SplitNodeLines(std::string_view data, int limit);

}  // namespace vexlor::layout
