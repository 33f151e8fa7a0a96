#include "builder/node_info.h"

#include "dos/error.h"
#include "dos/number_text.h"

namespace vexlor::builder {
namespace {

// Feeds bytes in and collects lines by the node file's line rules.
class LineSplitter {
 public:
  explicit LineSplitter(int limit) : limit_(limit) {}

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
      if (c == '\r') {
        lines_.push_back(std::move(current_));
        current_.clear();
        inLine_ = false;
        afterCr_ = true;
        continue;
      }
      current_ += c;
      inLine_ = true;
    }
    return !done();
  }

  std::vector<std::string> Finish() {
    // A last line without its line end is complete.
    if (inLine_ && static_cast<int>(lines_.size()) < limit_) lines_.push_back(std::move(current_));
    return std::move(lines_);
  }

 private:
  bool done() const { return ended_ || static_cast<int>(lines_.size()) >= limit_; }

  int limit_;
  std::vector<std::string> lines_;
  std::string current_;
  bool inLine_ = false;
  bool afterCr_ = false;
  bool ended_ = false;
};

}  // namespace

double NodeInfo::userNumber() const { return dos::ReadNumber(lines[0]); }
double NodeInfo::callerLevel() const { return dos::ReadNumber(lines[3]); }

std::vector<std::string> SplitNodeLines(std::string_view data, int limit) {
  LineSplitter splitter(limit);
  splitter.Feed(data);
  return splitter.Finish();
}

NodeInfo ReadNodeInfo(dos::FileSystem& fs, const std::string& dosPath) {
  auto file = fs.OpenText(dosPath);
  LineSplitter splitter(kNodeInfoLines);
  std::string chunk(64 * 1024, '\0');
  for (int64_t offset = 0;; offset += static_cast<int64_t>(chunk.size())) {
    size_t got = file->ReadAt(offset, chunk.data(), chunk.size());
    if (!splitter.Feed(std::string_view(chunk.data(), got)) || got < chunk.size()) break;
  }
  NodeInfo info{splitter.Finish()};
  if (static_cast<int>(info.lines.size()) < kNodeInfoLines) {
    dos::Raise(dos::kMalformedRecord, dosPath + ": fewer than 20 lines");
  }
  return info;
}

}  // namespace vexlor::builder
