#include "builder/node_info.h"

#include "dos/error.h"
#include "dos/number_text.h"
#include "layout/menu_names.h"

namespace vexlor::builder {
namespace {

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
      if (layout::IsBadLevelByte(c) && !badByteKept) {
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

NodeInfo ReadNodeInfo(dos::FileSystem& fs, const std::string& dosPath) {
  auto file = fs.OpenText(dosPath);
  NodeValues values;
  layout::LineSplitter splitter(layout::kNodeInfoLines, values);
  // A node file is a few hundred bytes: a small buffer spares touching
  // fresh memory, and a huge file still streams through it.
  std::string chunk(8 * 1024, '\0');
  for (int64_t offset = 0;; offset += static_cast<int64_t>(chunk.size())) {
    size_t got = file->ReadAt(offset, chunk.data(), chunk.size());
    if (!splitter.Feed(std::string_view(chunk.data(), got)) || got < chunk.size()) break;
  }
  int lines = splitter.Finish();
  if (lines < layout::kNodeInfoLines) {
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
