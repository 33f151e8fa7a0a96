#include "builder/user_access.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dos/error.h"
#include "dos/number_text.h"

namespace vexlor::builder {
namespace {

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

UserBlockPositions LocateUserBlock(double userNumber, int16_t conferences, int16_t areas) {
  UserBlockPositions at;
  at.blockSize = UserBlockSize(conferences, areas);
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
  if (!flags.conferences.empty()) {
    conferenceFile->ReadAt(at.conferencePosition - 1, reinterpret_cast<char*>(flags.conferences.data()),
                           flags.conferences.size() * sizeof(ConferenceUserFlags));
  }
  conferenceFile.reset();

  flags.areas.resize(static_cast<size_t>(areas));
  char* areaBytes = reinterpret_cast<char*>(flags.areas.data());
  auto areaFile = fs.OpenShared(dosPath);
  if (!flags.areas.empty()) {
    areaFile->ReadAt(at.areaPosition - 1, areaBytes, flags.areas.size() * sizeof(AreaUserFlags));
  }
  for (size_t k = 0; k < flags.areas.size(); ++k) {
    auto lo = static_cast<unsigned char>(areaBytes[2 * k]), hi = static_cast<unsigned char>(areaBytes[2 * k + 1]);
    flags.areas[k].accessFlag = static_cast<uint16_t>(lo | hi << 8);  // little-endian on any host
  }
  return flags;
}

namespace {

// Marks each entry by its level, restriction and the caller's flag for it.
template <typename Entry, typename FlagOf>
Selection Select(const std::vector<Entry>& catalog, double callerLevel, FlagOf flagOf) {
  Selection s;
  s.listed.resize(catalog.size());
  for (size_t i = 0; i < catalog.size(); ++i) {
    const Entry& e = catalog[i];
    s.listed[i] = IsListed(e.level, e.restricted, flagOf(i, e), callerLevel);
    s.accessibleCount = static_cast<int16_t>(s.accessibleCount + s.listed[i]);
  }
  return s;
}

template <typename Entry, typename FlagOf>
std::vector<EntryDecision> Decide(const std::vector<Entry>& catalog, double callerLevel, FlagOf flagOf) {
  std::vector<EntryDecision> decisions;
  decisions.reserve(catalog.size());
  for (size_t i = 0; i < catalog.size(); ++i) {
    const Entry& e = catalog[i];
    uint16_t flag = flagOf(i, e);
    decisions.push_back({DecideAccess(e.level, e.restricted, flag, callerLevel), flag});
  }
  return decisions;
}

// A conference's flags stand at its own position: they moved with it.
uint16_t ConferenceFlag(const std::vector<ConferenceUserFlags>& flags, size_t i) { return flags[i].accessFlag(); }

// A file area finds its flag through its record number.
uint16_t AreaFlag(const std::vector<AreaUserFlags>& flags, const FileAreaEntry& e) {
  return flags[static_cast<size_t>(e.recordNumber - 1)].accessFlag;
}

}  // namespace

Selection SelectConferences(const std::vector<ConferenceEntry>& catalog,
                            const std::vector<ConferenceUserFlags>& flags, double callerLevel) {
  return Select(catalog, callerLevel, [&](size_t i, const ConferenceEntry&) { return ConferenceFlag(flags, i); });
}

Selection SelectFileAreas(const std::vector<FileAreaEntry>& catalog,
                          const std::vector<AreaUserFlags>& flags, double callerLevel) {
  return Select(catalog, callerLevel, [&](size_t, const FileAreaEntry& e) { return AreaFlag(flags, e); });
}

namespace {

// Decides each entry once and moves those listed down over those dropped,
// `moved(to, from)` moving whatever travels with an entry. A selection of
// the entries left, all listed.
template <typename Entry, typename FlagOf, typename Moved>
Selection KeepIfListed(std::vector<Entry>& catalog, double callerLevel, FlagOf flagOf, Moved moved) {
  size_t kept = 0;
  for (size_t i = 0; i < catalog.size(); ++i) {
    const Entry& e = catalog[i];
    if (!IsListed(e.level, e.restricted, flagOf(i, e), callerLevel)) continue;
    if (kept != i) {
      catalog[kept] = e;
      moved(kept, i);
    }
    ++kept;
  }
  catalog.resize(kept);
  return {std::vector<uint16_t>(kept, 1), static_cast<int16_t>(kept)};
}

}  // namespace

Selection SelectAndKeepConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                                   double callerLevel) {
  // A conference's flag block moves down with it.
  Selection s = KeepIfListed(
      catalog, callerLevel, [&](size_t i, const ConferenceEntry&) { return ConferenceFlag(flags, i); },
      [&](size_t to, size_t from) { flags[to] = flags[from]; });
  flags.resize(catalog.size());
  return s;
}

Selection SelectAndKeepFileAreas(std::vector<FileAreaEntry>& catalog, const std::vector<AreaUserFlags>& flags,
                                 double callerLevel) {
  // Areas find their flags by record number: nothing moves with them.
  return KeepIfListed(
      catalog, callerLevel, [&](size_t, const FileAreaEntry& e) { return AreaFlag(flags, e); }, [](size_t, size_t) {});
}

std::vector<EntryDecision> DecideConferences(const std::vector<ConferenceEntry>& catalog,
                                             const std::vector<ConferenceUserFlags>& flags, double callerLevel) {
  return Decide(catalog, callerLevel, [&](size_t i, const ConferenceEntry&) { return ConferenceFlag(flags, i); });
}

std::vector<EntryDecision> DecideFileAreas(const std::vector<FileAreaEntry>& catalog,
                                           const std::vector<AreaUserFlags>& flags, double callerLevel) {
  return Decide(catalog, callerLevel, [&](size_t, const FileAreaEntry& e) { return AreaFlag(flags, e); });
}

}  // namespace vexlor::builder
