// The caller's flags in USERS.SUP and the decision which entries a menu lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/catalogs.h"
#include "dos/file_system.h"

namespace vexlor::builder {

// A conference's 10-byte block as the file holds it: read straight into a
// table of them.
struct ConferenceUserFlags {
  std::array<char, 10> bytes{};
  uint16_t accessFlag() const {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[2]) |
                                 static_cast<unsigned char>(bytes[3]) << 8);
  }
};

struct AreaUserFlags {
  uint16_t accessFlag = 0;
};

// Where the caller's two flag runs start (1-based file positions).
struct UserBlockPositions {
  int16_t blockSize = 0;
  int32_t conferencePosition = 1;
  int32_t areaPosition = 1;
};

// 10 x NC + 2 x NA, checked against 16 bits.
int16_t UserBlockSize(int16_t conferences, int16_t areas);
// Failures for positions below 1 or beyond 32 bits.
UserBlockPositions LocateUserBlock(double userNumber, int16_t conferences, int16_t areas);

struct CallerFlags {
  std::vector<ConferenceUserFlags> conferences;  // in MCONF.DAT record order
  std::vector<AreaUserFlags> areas;              // in FAREA.DAT record order
};

// Reads only the caller's block; bytes past the end of the file read as zero.
CallerFlags ReadCallerFlags(dos::FileSystem& fs, const std::string& dosPath,
                            const UserBlockPositions& at, int16_t conferences, int16_t areas);

// The rule that decides whether an entry is listed. Only restricted value 1
// restricts; the caller's flag for such an entry then grants (1), denies
// (0), or, any other value, leaves it to the level.
enum class AccessRule : uint8_t {
  kLevel,               // not restricted: listed when its level is at most the caller's
  kRestrictedDenied,    // restricted, flag 0: never listed
  kRestrictedGranted,   // restricted, flag 1: always listed
  kRestrictedByLevel,   // restricted, any other flag: by level
};

struct AccessDecision {
  bool listed;
  bool levelAdmits;  // the entry's level is at most the caller's
  AccessRule rule;
};

// The one decision, from an entry's level, restricted value and the
// caller's flag for it. Levels compare as real numbers.
inline AccessDecision DecideAccess(int16_t level, uint16_t restricted, uint16_t accessFlag, double callerLevel) {
  bool admits = level <= callerLevel;
  if (restricted != 1) return {admits, admits, AccessRule::kLevel};
  if (accessFlag == 0) return {false, admits, AccessRule::kRestrictedDenied};
  if (accessFlag == 1) return {true, admits, AccessRule::kRestrictedGranted};
  return {admits, admits, AccessRule::kRestrictedByLevel};
}

inline bool IsListed(int16_t level, uint16_t restricted, uint16_t accessFlag, double callerLevel) {
  return DecideAccess(level, restricted, accessFlag, callerLevel).listed;
}

// One entry's decision with the flag it was made from.
struct EntryDecision {
  AccessDecision decision;
  uint16_t accessFlag;
};

// The decision for every entry of a catalog in record order, as the
// selections below make them.
std::vector<EntryDecision> DecideConferences(const std::vector<ConferenceEntry>& catalog,
                                             const std::vector<ConferenceUserFlags>& flags, double callerLevel);
std::vector<EntryDecision> DecideFileAreas(const std::vector<FileAreaEntry>& catalog,
                                           const std::vector<AreaUserFlags>& flags, double callerLevel);

// Drops from a catalog the entries the caller may not use, keeping the
// order of the rest: the menu lists what is left. Each entry finds the
// caller's flag for it through its record number.
void KeepListedConferences(std::vector<ConferenceEntry>& catalog, const std::vector<ConferenceUserFlags>& flags,
                           double callerLevel);
void KeepListedFileAreas(std::vector<FileAreaEntry>& catalog, const std::vector<AreaUserFlags>& flags,
                         double callerLevel);
// How many KeepListedFileAreas would keep.
size_t CountListedFileAreas(const std::vector<FileAreaEntry>& catalog, const std::vector<AreaUserFlags>& flags,
                            double callerLevel);

}  // namespace vexlor::builder
