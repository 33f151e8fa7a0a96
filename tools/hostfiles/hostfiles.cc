/*
 * Builds the contents of the host's files in memory and applies the host's listing rule to the
 * same data. Records and user blocks start as zero-filled strings of full size, and words and
 * texts are then put at fixed offsets, so they can be joined into files with no separators. Entry
 * k of a catalog belongs to flag k of a user, both when blocks are written and when entries are
 * counted. The blocks carry no sizes of their own, so nc and na must match the catalogs they go
 * with.
 */
#include "hostfiles/hostfiles.h"

#include <algorithm>

namespace vexlor::hostfiles {
namespace {

// Stores the low byte first whatever the machine's own order: 0x1234 becomes 34 12. The caller
// must have sized the string to hold offset + 1.
void PutWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutText(std::string& bytes, size_t offset, const std::string& text) {
  // The record is zero-filled already, so a shorter text is NUL-ended.
  size_t n = std::min(text.size(), kNameFieldWidth);
  // Exactly n bytes are replaced by n bytes, so the record keeps its length and later fields stay
  // in place.
  bytes.replace(offset, n, text, 0, n);
}

}  // namespace

uint16_t FlagAt(const std::vector<uint16_t>& flags, size_t index) {
  return index < flags.size() ? flags[index] : 0;
}

std::string ConferenceRecord(const Conference& conference) {
  std::string bytes(kConferenceRecordSize, '\0');
  // The cast keeps the bit pattern of a negative level: -1 is stored as FF FF.
  PutWord(bytes, 0, static_cast<uint16_t>(conference.level));
  PutWord(bytes, 10, conference.restricted);
  PutText(bytes, 20, conference.name);
  // 61 is 20 + 41, so this field starts right where the name's field ends.
  PutText(bytes, 61, conference.network);
  return bytes;
}

std::string FileAreaRecord(const FileArea& area) {
  std::string bytes(kFileAreaRecordSize, '\0');
  PutWord(bytes, 0, static_cast<uint16_t>(area.level));
  PutWord(bytes, 4, area.restricted);
  PutText(bytes, 6, area.name);
  return bytes;
}

std::string ConferenceFile(const std::vector<Conference>& conferences) {
  std::string bytes;
  bytes.reserve(conferences.size() * kConferenceRecordSize);
  for (const Conference& c : conferences) bytes += ConferenceRecord(c);
  return bytes;
}

std::string FileAreaFile(const std::vector<FileArea>& areas) {
  std::string bytes;
  bytes.reserve(areas.size() * kFileAreaRecordSize);
  for (const FileArea& a : areas) bytes += FileAreaRecord(a);
  return bytes;
}

// With nc = 2 and na = 3 the block is 26 bytes: conference flags at 2 and 12, area flags at 20, 22
// and 24.
std::string UserBlock(const UserFlags& flags, size_t nc, size_t na) {
  std::string bytes(UserBlockSize(nc, na), '\0');
  for (size_t k = 0; k < nc; ++k) {
    PutWord(bytes, k * kConferenceFlagsSize + 2, FlagAt(flags.conference, k));
  }
  size_t areasAt = nc * kConferenceFlagsSize;
  for (size_t k = 0; k < na; ++k) {
    PutWord(bytes, areasAt + k * kAreaFlagSize, FlagAt(flags.area, k));
  }
  return bytes;
}

// Blocks are of equal size, so user n starts at (n - 1) times the block size.
std::string UsersFile(const std::vector<UserFlags>& users, size_t nc, size_t na) {
  std::string bytes;
  bytes.reserve(users.size() * UserBlockSize(nc, na));
  for (const UserFlags& u : users) bytes += UserBlock(u, nc, na);
  return bytes;
}

std::string NodeFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// A line's meaning is its position alone, so lines must not be added, dropped or reordered. The
// empty last entry still counts, as NodeFile gives it its own CR LF.
std::vector<std::string> NodeLinesFor(int userNumber, const std::string& levelText) {
  return {
      std::to_string(userNumber),  // user number
      "CALLER " + std::to_string(userNumber),  // name as the host shows it
      "AMSTERDAM, NH",             // city
      levelText,                   // security level
      "28800",                     // connect speed
      "1",                         // node
      "COM1",                      // port
      "N",                         // expert mode
      "Y",                         // colour graphics
      "60",                        // minutes left
      "12-22-26",                  // date of call
      "14:05",                     // time of call
      "23",                        // calls today
      "0",                         // uploads
      "4",                         // downloads
      "1024",                      // kilobytes downloaded today
      "Y",                         // page bell
      "25",                        // screen lines
      "0",                         // reserved
      "",                          // reserved
  };
}

std::string NodeFileFor(int userNumber, const std::string& levelText) {
  return NodeFile(NodeLinesFor(userNumber, levelText));
}

// The level test is inclusive, so level 10 admits a caller of 10 but not one of 9.5. With
// restricted 1, a flag other than 0 or 1 also falls through to the level.
bool IsListed(int16_t level, uint16_t restricted, uint16_t accessFlag, double callerLevel) {
  if (restricted == 1 && accessFlag == 1) return true;
  if (restricted == 1 && accessFlag == 0) return false;
  return static_cast<double>(level) <= callerLevel;
}

size_t AccessibleConferences(const std::vector<Conference>& conferences,
                             const UserFlags& flags, double callerLevel) {
  size_t count = 0;
  for (size_t k = 0; k < conferences.size(); ++k) {
    const Conference& c = conferences[k];
    if (IsListed(c.level, c.restricted, FlagAt(flags.conference, k), callerLevel)) ++count;
  }
  return count;
}

size_t AccessibleAreas(const std::vector<FileArea>& areas, const UserFlags& flags,
                       double callerLevel) {
  size_t count = 0;
  for (size_t k = 0; k < areas.size(); ++k) {
    const FileArea& a = areas[k];
    if (IsListed(a.level, a.restricted, FlagAt(flags.area, k), callerLevel)) ++count;
  }
  return count;
}

}  // namespace vexlor::hostfiles
