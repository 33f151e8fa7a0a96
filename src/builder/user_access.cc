/*
 * Finds the caller's flags in the user file and applies them to the catalogs. LocateUserBlock
 * turns the user number and the two counts into positions, ReadCallerFlags reads both flag tables
 * from there, and the remaining functions decide, filter or count entries with them. The counts
 * must be the same in both calls, or the tables would not match the positions. A flag is found by
 * an entry's record number, so a catalog may be reordered or thinned out first.
 */
#include "builder/user_access.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dos/error.h"
#include "dos/number_text.h"

namespace vexlor::builder {
namespace {

// The range is checked while the value is still a double, because converting one that does not fit
// an int32_t is undefined.
int32_t CheckedPosition(double position, const char* which, double userNumber) {
  // A NaN fails both comparisons, so it is refused too.
  if (!(position >= 1 && position <= std::numeric_limits<int32_t>::max())) {
    dos::Raise(dos::kOverflow, "user number " + dos::NumberForPeople(userNumber) +
                                   " (line 1 of the node information file) puts the caller's " + which +
                                   " flags outside the file");
  }
  return static_cast<int32_t>(position);
}

}  // namespace

// Summed in 32 bits, where no pair of 16-bit counts can overflow. With no file areas, 3276
// conferences give 32760 and pass, while 3277 give 32770 and fail.
int16_t UserBlockSize(int16_t conferences, int16_t areas) {
  int32_t size = 10 * int32_t{conferences} + 2 * int32_t{areas};
  // Both ends: a negative count (never from a catalog) must not wrap around.
  if (size > std::numeric_limits<int16_t>::max() || size < std::numeric_limits<int16_t>::min()) {
    dos::Raise(dos::kOverflow, "a user block of " + std::to_string(size) + " bytes (10 for each of " +
                                   std::to_string(conferences) + " conferences and 2 for each of " +
                                   std::to_string(areas) + " file areas) is more than 32767");
  }
  return static_cast<int16_t>(size);
}

// Blocks lie one after another, conference flags first and file area flags at the end. For user 2
// with 3 conferences and 2 areas a block is 34 bytes: the conference flags start at 35 and the
// area flags at 2 * 34 - 4 + 1 = 65. User 0 would start at -33 and is refused.
UserBlockPositions LocateUserBlock(double userNumber, int16_t conferences, int16_t areas) {
  UserBlockPositions at;
  at.blockSize = UserBlockSize(conferences, areas);
  // A double, so that the products below cannot overflow before CheckedPosition sees them.
  double b = at.blockSize;
  at.conferencePosition = CheckedPosition(dos::RoundHalfEven((userNumber - 1) * b + 1), "conference", userNumber);
  at.areaPosition = CheckedPosition(dos::RoundHalfEven(userNumber * b - 2.0 * areas + 1), "file area", userNumber);
  return at;
}

CallerFlags ReadCallerFlags(dos::FileSystem& fs, const std::string& dosPath,
                            const UserBlockPositions& at, int16_t conferences, int16_t areas) {
  // Read straight into the flag tables: the blocks are the file's bytes.
  static_assert(sizeof(ConferenceUserFlags) == 10 && sizeof(AreaUserFlags) == 2);
  CallerFlags flags;
  flags.conferences.resize(static_cast<size_t>(conferences));
  // Opened even for an empty table: the open itself can fail, or find no file.
  auto conferenceFile = fs.OpenShared(dosPath);
  // Positions count from 1 and ReadAt from 0, hence the minus 1.
  if (!flags.conferences.empty()) {
    conferenceFile->ReadAt(at.conferencePosition - 1, reinterpret_cast<char*>(flags.conferences.data()),
                           flags.conferences.size() * sizeof(ConferenceUserFlags));
  }
  // Closed before the file is opened a second time for the area flags.
  conferenceFile.reset();

  flags.areas.resize(static_cast<size_t>(areas));
  char* areaBytes = reinterpret_cast<char*>(flags.areas.data());
  auto areaFile = fs.OpenShared(dosPath);
  if (!flags.areas.empty()) {
    areaFile->ReadAt(at.areaPosition - 1, areaBytes, flags.areas.size() * sizeof(AreaUserFlags));
  }
  for (size_t k = 0; k < flags.areas.size(); ++k) {
    // Both bytes are taken before the flag is stored, because the flag lies over the same two
    // bytes.
    auto lo = static_cast<unsigned char>(areaBytes[2 * k]), hi = static_cast<unsigned char>(areaBytes[2 * k + 1]);
    flags.areas[k].accessFlag = static_cast<uint16_t>(lo | hi << 8);  // little-endian on any host
  }
  return flags;
}

namespace {

// The caller's flag for an entry, through its record number.
uint16_t FlagOf(const std::vector<ConferenceUserFlags>& flags, const ConferenceEntry& e) {
  // Record numbers start at 1 and must not exceed the size of the table; neither is checked here.
  return flags[static_cast<size_t>(e.recordNumber - 1)].accessFlag();
}
uint16_t FlagOf(const std::vector<AreaUserFlags>& flags, const FileAreaEntry& e) {
  return flags[static_cast<size_t>(e.recordNumber - 1)].accessFlag;
}

template <typename Entry, typename Flags>
std::vector<EntryDecision> Decide(const std::vector<Entry>& catalog, const Flags& flags, double callerLevel) {
  std::vector<EntryDecision> decisions;
  decisions.reserve(catalog.size());
  for (const Entry& e : catalog) {
    uint16_t flag = FlagOf(flags, e);
    decisions.push_back({DecideAccess(e.level, e.restricted, flag, callerLevel), flag});
  }
  return decisions;
}

// Moves the entries listed down over those dropped, each once.
template <typename Entry, typename Flags>
void KeepIfListed(std::vector<Entry>& catalog, const Flags& flags, double callerLevel) {
  // Everything below kept is listed and in its old order. If entries 0 and 2 of three are listed,
  // entry 2 is copied to slot 1 and the resize cuts the table to two.
  size_t kept = 0;
  for (size_t i = 0; i < catalog.size(); ++i) {
    const Entry& e = catalog[i];
    if (!IsListed(e.level, e.restricted, FlagOf(flags, e), callerLevel)) continue;
    // Skipped while nothing has been dropped yet, when the entry would be copied onto itself.
    if (kept != i) catalog[kept] = e;
    ++kept;
  }
  catalog.resize(kept);
}

}  // namespace

std::vector<EntryDecision> DecideConferences(const std::vector<ConferenceEntry>& catalog,
                                             const std::vector<ConferenceUserFlags>& flags, double callerLevel) {
  return Decide(catalog, flags, callerLevel);
}

std::vector<EntryDecision> DecideFileAreas(const std::vector<FileAreaEntry>& catalog,
                                           const std::vector<AreaUserFlags>& flags, double callerLevel) {
  return Decide(catalog, flags, callerLevel);
}

void KeepListedConferences(std::vector<ConferenceEntry>& catalog, const std::vector<ConferenceUserFlags>& flags,
                           double callerLevel) {
  KeepIfListed(catalog, flags, callerLevel);
}

void KeepListedFileAreas(std::vector<FileAreaEntry>& catalog, const std::vector<AreaUserFlags>& flags,
                         double callerLevel) {
  KeepIfListed(catalog, flags, callerLevel);
}

size_t CountListedFileAreas(const std::vector<FileAreaEntry>& catalog, const std::vector<AreaUserFlags>& flags,
                            double callerLevel) {
  size_t listed = 0;
  // Each true adds 1. This is the same test as in KeepIfListed, so the count equals what that
  // would keep, with the catalog left unchanged.
  for (const FileAreaEntry& e : catalog) listed += IsListed(e.level, e.restricted, FlagOf(flags, e), callerLevel);
  return listed;
}

}  // namespace vexlor::builder
