#include "builder/column_menu.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "dos/error.h"

namespace vexlor::builder {
namespace {

constexpr size_t kNumberWidth = 3;
constexpr size_t kNameFieldWidth = 33;

// The number and name field of one entry as the writer takes them.
struct RowTexts {
  std::string_view numberText;
  const NameField& name;
};

// The entries of a catalog as the rows of its menu, their texts made as
// each row is written.
template <typename Entry>
struct CatalogRows {
  const std::vector<Entry>& catalog;

  size_t size() const { return catalog.size(); }
  size_t NumberWidth() const {
    // The longest text is that of the largest number, or of the most
    // negative one.
    int16_t low = 0, high = 0;
    for (const Entry& e : catalog) {
      low = std::min(low, e.recordNumber);
      high = std::max(high, e.recordNumber);
    }
    char digits[8];
    return std::max({kNumberWidth, Digits(low, digits).size(), Digits(high, digits).size()});
  }
  RowTexts At(size_t k, char (&digits)[8]) const {
    const Entry& e = catalog[k];
    return {Digits(e.recordNumber, digits), e.name};
  }
  // The decimal text of the number, two digits at a time.
  static std::string_view Digits(int16_t number, char (&digits)[8]) {
    static constexpr std::array<char, 200> kPairs = [] {
      std::array<char, 200> pairs{};
      for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
      }
      return pairs;
    }();
    char* end = digits + sizeof digits;
    char* p = end;
    auto value = static_cast<unsigned>(number < 0 ? -int{number} : int{number});
    for (; value >= 100; value /= 100) {
      p -= 2;
      std::memcpy(p, &kPairs[2 * (value % 100)], 2);
    }
    if (value >= 10) {
      p -= 2;
      std::memcpy(p, &kPairs[2 * value], 2);
    } else {
      *--p = static_cast<char>('0' + value);
    }
    if (number < 0) *--p = '-';
    return {p, static_cast<size_t>(end - p)};
  }
};

// One entry's bytes are the same but for its number and name: a template
// of the colour codes, the separator and blank fields is copied, then the
// number and name are put into it.
class EntryWriter {
 public:
  // Bytes a Put may write past the end of its entry: what follows is
  // written after it, or lies past the end of what is kept.
  static constexpr size_t kOverrun = 64;

  EntryWriter(const MenuColours& colours, size_t numberWidth)
      : numberAt_(colours.numberCode.size()),
        numberWidth_(numberWidth),
        nameAt_(numberAt_ + numberWidth + 3 + colours.textCode.size()),
        // Wider numbers narrow the name, so an entry keeps its 47 bytes.
        nameField_(kNameFieldWidth - (numberWidth - kNumberWidth)) {
    blank_ = colours.numberCode + std::string(numberWidth, ' ') + " - " + colours.textCode +
             std::string(nameField_, ' ');
    size_ = blank_.size();
    blank_.resize(std::max(size_, kFixedBlankBytes), ' ');
  }
  size_t size() const { return size_; }

  // Writes the entry at `to`, which has room for size() + kOverrun bytes.
  // The template and the name field are copied in fixed widths, which
  // compile to a few vector moves: the blanks past a name are the field's
  // own, and a name cut short ends where the menu's name field does.
  void Put(char* to, const RowTexts& row) const {
    if (size_ <= kFixedBlankBytes) {
      std::memcpy(to, blank_.data(), kFixedBlankBytes);
    } else {
      std::memcpy(to, blank_.data(), size_);
    }
    std::string_view number = row.numberText;
    size_t numberPad = numberWidth_ - std::min(numberWidth_, number.size());
    std::memcpy(to + numberAt_ + numberPad, number.data(), number.size());
    std::memcpy(to + nameAt_, row.name.data(), kFixedNameBytes);
    to[nameAt_ + nameField_ - 1] = ' ';  // the field's last byte stays blank
  }

 private:
  static constexpr size_t kFixedBlankBytes = 64;
  // The most of a name any menu shows; wider numbers show less of it.
  static constexpr size_t kFixedNameBytes = kNameFieldWidth - 1;
  static_assert(kFixedNameBytes <= kNameWidth && kFixedNameBytes <= kOverrun);

  size_t numberAt_, numberWidth_, nameAt_, nameField_, size_;
  std::string blank_;
};

// A menu cut into pieces of a fixed number of bytes, each of which can be
// formatted on its own: every row has the same length (two entries and
// CR LF) but a last one of a single entry, so the rows a piece holds are
// known. Pieces start at multiples of their size, so a piece written to a
// new file fills whole pages: one that starts inside a page costs about a
// third more to write afresh (the page cache then takes it in smaller folios).
template <typename Rows>
class MenuPieces {
 public:
  MenuPieces(const Rows& table, const MenuColours& colours, int16_t clearScreen, size_t pieceBytes)
      : table_(table),
        entry_(colours, table.NumberWidth()),
        count_(table.size()),
        rows_(count_ / 2 + count_ % 2),
        rowBytes_(2 * entry_.size() + 2),
        headBytes_(clearScreen == 1 ? kClearScreen.size() : 0),
        // The last row holds one entry when the count is odd.
        totalBytes_(headBytes_ + rows_ * rowBytes_ - (count_ % 2 ? entry_.size() + 2 : 0)),
        pieceBytes_(pieceBytes) {}

  // At least one: a menu without rows may still have its "@CLS@" line.
  size_t size() const { return totalBytes_ == 0 ? 1 : (totalBytes_ - 1) / pieceBytes_ + 1; }
  // Where piece k starts in the file.
  int64_t Offset(size_t k) const { return static_cast<int64_t>(k * pieceBytes_); }

  // Formats piece k into `out` and returns its bytes, which lie in `out`:
  // the rows it starts or ends inside are formatted whole.
  std::string_view Format(size_t k, std::string& out) const {
    size_t from = k * pieceBytes_;
    size_t bytes = std::min(totalBytes_ - std::min(totalBytes_, from), pieceBytes_);
    size_t to = from + bytes;
    bool withHead = from < headBytes_;
    size_t first = withHead ? 0 : (from - headBytes_) / rowBytes_;
    size_t last = to > headBytes_ ? std::min(rows_, (to - headBytes_ + rowBytes_ - 1) / rowBytes_) : 0;
    size_t start = withHead ? 0 : headBytes_ + first * rowBytes_;  // the file position of out's first byte
    // Room for the rows, the "@CLS@" line and the overrun of the last entry,
    // the same for every piece: a buffer used for several is made only once
    // (grown, it would be made anew at twice the size, in fresh pages).
    out.resize(std::min(pieceBytes_, totalBytes_) + 2 * rowBytes_ + headBytes_ + EntryWriter::kOverrun);
    size_t used = 0;
    if (withHead) {
      std::memcpy(out.data(), kClearScreen.data(), headBytes_);
      used = headBytes_;
    }
    char digits[8];
    for (size_t r = first; r < last; ++r) {
      char* p = out.data() + used;
      entry_.Put(p, table_.At(r, digits));
      if (r + rows_ < count_) {
        entry_.Put(p + entry_.size(), table_.At(r + rows_, digits));
        std::memcpy(p + 2 * entry_.size(), "\r\n", 2);
        used += rowBytes_;
      } else {
        used += entry_.size();
      }
    }
    return std::string_view(out.data() + (from - start), bytes);
  }

 private:
  static constexpr std::string_view kClearScreen = "@CLS@\r\n";
  const Rows& table_;
  EntryWriter entry_;
  size_t count_, rows_, rowBytes_, headBytes_, totalBytes_, pieceBytes_;
};

template <typename Rows>
void WriteRows(dos::FileSystem& fs, const std::string& path, const Rows& rows, const MenuColours& colours,
               int16_t clearScreen, Workers& workers) {
  // Written in pieces through one small buffer: a large menu then needs no
  // fresh memory of its own size. The file shows only when it is complete.
  // 64 KiB pieces: each write(2) into fresh page cache has a fixed cost, and
  // larger pieces let the page cache take them in larger folios.
  constexpr size_t kPieceBytes = 64 * 1024;
  MenuPieces<Rows> pieces(rows, colours, clearScreen, kPieceBytes);
  auto file = fs.CreateReplacement(path);
  // With several threads each formats pieces, has them compared with the
  // old menu's bytes there and written in their places: an unchanged menu,
  // the usual case, is then formatted and read back by all of them.
  if (workers.threads() > 1 && file->WritesAtPositions()) {
    workers.ForEach(pieces.size(), [&](size_t k) {
      thread_local std::string buffer;
      file->WriteAt(pieces.Offset(k), pieces.Format(k, buffer));
    });
  } else {
    std::string buffer;
    for (size_t k = 0; k < pieces.size(); ++k) {
      std::string_view bytes = pieces.Format(k, buffer);
      if (!bytes.empty()) file->Write(bytes);
    }
  }
  file->Commit();
}

}  // namespace

void WriteCatalogMenu(dos::FileSystem& fs, const std::string& path, const std::vector<ConferenceEntry>& listed,
                      const MenuColours& colours, int16_t clearScreen, Workers& workers) {
  WriteRows(fs, path, CatalogRows<ConferenceEntry>{listed}, colours, clearScreen, workers);
}

void WriteCatalogMenu(dos::FileSystem& fs, const std::string& path, const std::vector<FileAreaEntry>& listed,
                      const MenuColours& colours, int16_t clearScreen, Workers& workers) {
  WriteRows(fs, path, CatalogRows<FileAreaEntry>{listed}, colours, clearScreen, workers);
}

}  // namespace vexlor::builder
