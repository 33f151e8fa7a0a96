#include "builder/node_info.h"

#include "dos/error.h"
#include "dos/number_text.h"

namespace vexlor::builder {
namespace {

// Feeds bytes in and hands each line's bytes to `Sink` by the node file's
// line rules: sink.Byte(line, c) and sink.LineEnd(line), lines from 0.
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

struct CollectLines {
  std::vector<std::string> lines{std::string()};
  void Byte(int, char c) { lines.back() += c; }
  void LineEnd(int) { lines.emplace_back(); }
};

bool IsBadNameByte(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?<>|\"").find(c) != std::string_view::npos;
}

// Keeps what the run needs of lines 1 and 4, in bounded memory.
struct NodeValues {
  NodeInfo info;
  dos::NumberReader userNumber, callerLevel;

  void Byte(int line, char c) {
    if (line == 0) userNumber.Feed(c);
    if (line != 3) return;
    callerLevel.Feed(c);
    if (info.levelText.size() < kMaxLevelTextKept) {
      info.levelText += c;
    } else {
      // Past the cut only a byte that makes the name invalid still matters;
      // keeping it lets the menu path refuse the name as it would whole.
      if (IsBadNameByte(c) && !badByteKept) {
        info.levelText += c;
        badByteKept = true;
      }
      info.levelTextCut = true;
    }
  }
  void LineEnd(int) {}
  bool badByteKept = false;
};

}  // namespace

std::vector<std::string> SplitNodeLines(std::string_view data, int limit) {
  CollectLines sink;
  LineSplitter splitter(limit, sink);
  splitter.Feed(data);
  sink.lines.resize(static_cast<size_t>(splitter.Finish()));
  return std::move(sink.lines);
}

NodeInfo ReadNodeInfo(dos::FileSystem& fs, const std::string& dosPath) {
  auto file = fs.OpenText(dosPath);
  NodeValues values;
  LineSplitter splitter(kNodeInfoLines, values);
  // A node file is a few hundred bytes: a small buffer spares touching
  // fresh memory, and a huge file still streams through it.
  std::string chunk(8 * 1024, '\0');
  for (int64_t offset = 0;; offset += static_cast<int64_t>(chunk.size())) {
    size_t got = file->ReadAt(offset, chunk.data(), chunk.size());
    if (!splitter.Feed(std::string_view(chunk.data(), got)) || got < chunk.size()) break;
  }
  int lines = splitter.Finish();
  if (lines < kNodeInfoLines) {
    std::string reason = lines == 0 ? "the file is empty" : "it has " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
    reason += " where the host writes at least 20";
    if (splitter.sawBareLineFeed()) {
      reason += "; its lines end in a line feed alone, where the host ends each line with CR LF";
    }
    dos::Raise(dos::kMalformedRecord, reason);
  }
  values.info.userNumber = values.userNumber.Value();
  values.info.callerLevel = values.callerLevel.Value();
  return values.info;
}

}  // namespace vexlor::builder
