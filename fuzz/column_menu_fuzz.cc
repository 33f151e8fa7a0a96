// The column menu writer: any listed entries and any colours of the
// editor's range give a menu of 47-byte entries, two to a row, written the
// same on one thread and by several.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder/colours.h"
#include "builder/column_menu.h"
#include "dos/text_field.h"
#include "fuzz_check.h"
#include "memory_file_system.h"

using namespace vexlor;

namespace {

constexpr size_t kEntryBytes = 47;

struct Row {
  std::string numberText, nameText;
};

// Entry `e` of the menu: the colour codes, the number right-aligned in a
// field of `width`, " - ", the name cut and padded to 33 - (width - 3).
void CheckEntry(std::string_view entry, const Row& row, const builder::MenuColours& colours,
                size_t width) {
  FUZZ_CHECK(entry.size() == kEntryBytes);
  FUZZ_CHECK(entry.substr(0, 4) == colours.numberCode);
  std::string_view number = entry.substr(4, width);
  FUZZ_CHECK(number.size() >= row.numberText.size());
  FUZZ_CHECK(number.substr(width - row.numberText.size()) == row.numberText);
  FUZZ_CHECK(number.find_first_not_of(' ') == width - row.numberText.size());
  FUZZ_CHECK(entry.substr(4 + width, 3) == " - ");
  FUZZ_CHECK(entry.substr(7 + width, 4) == colours.textCode);
  std::string_view name = entry.substr(11 + width);
  size_t shown = std::min(row.nameText.size(), name.size() - 1);
  FUZZ_CHECK(name.substr(0, shown) == row.nameText.substr(0, shown));
  FUZZ_CHECK(name.find_first_not_of(' ', shown) == std::string_view::npos);
  FUZZ_CHECK(name.back() == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  builder::MenuColours colours{builder::ColourCode(in.ConsumeIntegralInRange<int16_t>(0, 15)),
                               builder::ColourCode(in.ConsumeIntegralInRange<int16_t>(0, 15))};
  auto clearScreen = in.ConsumeIntegral<int16_t>();
  if (in.ConsumeBool()) clearScreen = 1;

  // Entries as the catalogs give them: names of at most 40 bytes in their
  // 41-byte fields.
  std::vector<builder::FileAreaEntry> listed;
  std::vector<Row> table;
  size_t count = in.ConsumeIntegralInRange<size_t>(0, 200);
  for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    int16_t record = in.ConsumeBool() ? in.ConsumeIntegralInRange<int16_t>(1, 999)
                                      : in.ConsumeIntegralInRange<int16_t>(1, 32766);
    std::string name = in.ConsumeRandomLengthString(40);
    builder::FileAreaEntry e;
    std::string field = dos::PadField(name, builder::kNameWidth);
    std::copy(field.begin(), field.end(), e.name.begin());
    e.recordNumber = record;
    listed.push_back(e);
    table.push_back({std::to_string(record), std::string(dos::TrimTrailingBlanks(name))});
  }

  // The written file holds the same bytes however it is written, and
  // replaces a longer one whole.
  static builder::Workers one(1), several(3);
  std::string menu;
  for (builder::Workers* workers : {&one, &several}) {
    fuzz::MemoryFileSystem fs;
    fs.files["C:\\BBS\\DISPLAY\\MSG10.BBS"] = std::string(3000, 'o');
    builder::WriteCatalogMenu(fs, "C:\\BBS\\DISPLAY\\MSG10.BBS", listed, colours, clearScreen, *workers);
    if (workers == &one) menu = fs.files["C:\\BBS\\DISPLAY\\MSG10.BBS"];
    FUZZ_CHECK(fs.files["C:\\BBS\\DISPLAY\\MSG10.BBS"] == menu);
  }
  size_t width = 3;
  for (const Row& row : table) width = std::max(width, row.numberText.size());

  std::string_view body = menu;
  if (clearScreen == 1) {
    FUZZ_CHECK(body.substr(0, 7) == "@CLS@\r\n");
    body.remove_prefix(7);
  }
  size_t n = table.size();
  size_t rows = n / 2 + n % 2;
  FUZZ_CHECK(body.size() == n * kEntryBytes + 2 * (n / 2));
  // Row r holds entries r and r + rows; only a row with both ends in CR LF.
  for (size_t r = 0; r < rows; ++r) {
    std::string_view row = body.substr(r * (2 * kEntryBytes + 2));
    CheckEntry(row.substr(0, kEntryBytes), table[r], colours, width);
    if (r + rows < n) {
      CheckEntry(row.substr(kEntryBytes, kEntryBytes), table[r + rows], colours, width);
      FUZZ_CHECK(row.substr(2 * kEntryBytes, 2) == "\r\n");
    } else {
      FUZZ_CHECK(row.size() == kEntryBytes);
    }
  }
  FUZZ_CHECK((n % 2 == 0) == (n == 0 ? menu.size() <= 7 : menu.ends_with("\r\n")));

  return 0;
}
