// The node information file: line splitting and the reader that takes at
// most 20 lines through the file layer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "builder/node_info.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "fuzz_check.h"
#include "layout/menu_names.h"
#include "layout/node_lines.h"
#include "memory_file_system.h"

using namespace vexlor;

namespace {

constexpr char kPath[] = "C:\\BBS\\NODE1\\QUAREL.SYS";

void CheckLines(std::string_view data, const std::vector<std::string>& lines, int limit) {
  FUZZ_CHECK(static_cast<int>(lines.size()) <= limit);
  size_t bytes = 0;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\0\x1a", 3)) == std::string::npos);
    bytes += line.size();
  }
  FUZZ_CHECK(bytes <= data.size());
}

bool IsPrefix(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

// Whether a byte may stand in a menu file name: no control byte (DEL is
// one), no separator or wildcard.
bool NamesFile(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F &&
         std::string_view("\\/:*?<>|\"").find(c) == std::string_view::npos;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads `file` through the file layer and compares with splitting it whole.
void CheckReader(const std::string& file) {
  fuzz::MemoryFileSystem fs;
  fs.files[kPath] = file;
  std::vector<std::string> expected = layout::SplitNodeLines(file, layout::kNodeInfoLines);
  try {
    builder::NodeInfo info = builder::ReadNodeInfo(fs, kPath);
    FUZZ_CHECK(expected.size() == layout::kNodeInfoLines);
    FUZZ_CHECK(SameBits(info.userNumber, dos::ReadNumber(expected[0])));
    FUZZ_CHECK(SameBits(info.callerLevel, dos::ReadNumber(expected[3])));
    FUZZ_CHECK(!std::isnan(info.userNumber) && !std::isnan(info.callerLevel));
    // The menu path is refused exactly when line 4 holds a byte that names
    // no file, however long the line (the run refuses a cut one itself).
    const std::string& level = expected[3];
    bool nameable = std::all_of(level.begin(), level.end(), NamesFile);
    try {
      std::string path = layout::MenuFilePath("C:\\BBS\\DISPLAY", "\\MSG", info.levelText);
      FUZZ_CHECK(nameable);
      FUZZ_CHECK(path == "C:\\BBS\\DISPLAY\\MSG" + info.levelText + ".BBS");
    } catch (const dos::DosError& e) {
      FUZZ_CHECK(!nameable);
      FUZZ_CHECK(e.code() == dos::kBadFileName);
    }
    // Line 4 whole, or when it is huge its first part and the first byte
    // after that which names no file.
    FUZZ_CHECK(info.levelTextCut == (level.size() > builder::kMaxLevelTextKept));
    if (!info.levelTextCut) {
      FUZZ_CHECK(info.levelText == level);
    } else {
      FUZZ_CHECK(level.compare(0, builder::kMaxLevelTextKept, info.levelText, 0,
                               builder::kMaxLevelTextKept) == 0);
      std::string_view rest = std::string_view(level).substr(builder::kMaxLevelTextKept);
      size_t bad = static_cast<size_t>(std::find_if_not(rest.begin(), rest.end(), NamesFile) - rest.begin());
      if (bad == rest.size()) bad = std::string_view::npos;
      FUZZ_CHECK(info.levelText.size() == builder::kMaxLevelTextKept + (bad != std::string_view::npos));
      if (bad != std::string_view::npos) FUZZ_CHECK(info.levelText.back() == rest[bad]);
    }
  } catch (const dos::DosError& e) {
    // Only a short file is refused, and with the fatal code.
    FUZZ_CHECK(static_cast<int>(expected.size()) < layout::kNodeInfoLines);
    FUZZ_CHECK(e.code() == dos::kMalformedRecord);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::Bytes(data, size);
  std::vector<std::string> lines = layout::SplitNodeLines(text, layout::kNodeInfoLines);
  CheckLines(text, lines, layout::kNodeInfoLines);

  // A smaller limit gives the first lines of the same split.
  int limit = size == 0 ? 0 : data[0] % 22;
  std::vector<std::string> fewer = layout::SplitNodeLines(text, limit);
  CheckLines(text, fewer, limit);
  FUZZ_CHECK(IsPrefix(fewer, layout::SplitNodeLines(text, 1000)));
  FUZZ_CHECK(IsPrefix(lines, layout::SplitNodeLines(text, 1000)));

  // The end-of-file mark ends the data: nothing after it counts.
  size_t mark = text.find('\x1a');
  if (mark != std::string::npos) {
    FUZZ_CHECK(layout::SplitNodeLines(text.substr(0, mark), layout::kNodeInfoLines) == lines);
    FUZZ_CHECK(layout::SplitNodeLines(text.substr(0, mark + 1) + "\r\r\r", layout::kNodeInfoLines) ==
               lines);
  }

  // A NUL is dropped wherever it stands (except between CR and LF, where it
  // would part the LF from its CR).
  size_t at = size == 0 ? 0 : data[size - 1] % (size + 1);
  if (at == 0 || text[at - 1] != '\r') {
    std::string withNul = text;
    withNul.insert(at, 1, '\0');
    FUZZ_CHECK(layout::SplitNodeLines(withNul, layout::kNodeInfoLines) == lines);
  }

  CheckReader(text);
  // Every 128th input (the first included, so a single input run again
  // takes this path) again behind a long line 1, or as the end of a long
  // line 4, so line ends fall on the reader's 64 KiB chunk boundaries and
  // line 4 may pass the length that is kept of it. Not every input: these
  // reads cost a thousand times more.
  static unsigned calls = 0;
  if (calls++ % 128 == 0) {
    static const char kPadding[] = {'0', ' ', '9', 'x'};
    unsigned char pick = size == 0 ? 0 : data[0];
    std::string pad(64 * 1024 - pick / 8 % 8, kPadding[pick % 4]);
    if (pick & 4) {
      CheckReader(pad + text);
    } else {
      CheckReader("1\r\n2\r\n3\r\n" + pad.substr(9) + text);
    }
  }
  return 0;
}
