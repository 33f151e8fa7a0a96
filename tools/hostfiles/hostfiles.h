// Writers of the host's own files: the conference and file-area records, the
// user supplemental file and the node information file. Tests, benchmarks,
// mkbbs and the demo all make host trees through these, so there is one
// place where the layouts are spelled out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexlor::hostfiles {

constexpr size_t kConferenceRecordSize = 256;
constexpr size_t kFileAreaRecordSize = 1280;
constexpr size_t kNameFieldWidth = 41;
constexpr size_t kConferenceFlagsSize = 10;
constexpr size_t kAreaFlagSize = 2;
constexpr size_t kNodeFileLines = 20;

struct Conference {
  int16_t level = 0;
  uint16_t restricted = 0;
  std::string name;
  std::string network;
};

struct FileArea {
  int16_t level = 0;
  uint16_t restricted = 0;
  std::string name;
};

// Texts go into their 41-byte fields followed by a NUL and zero bytes. A text
// of 41 bytes or more fills the field with its first 41 bytes and no NUL at
// all, which is how tests make a malformed record.
//
// MCONF.DAT record: level at 0, restricted at 10, name at 20, network at 61;
// every other byte zero.
std::string ConferenceRecord(const Conference& conference);
// FAREA.DAT record: level at 0, restricted at 4, name at 6; the rest zero.
std::string FileAreaRecord(const FileArea& area);

std::string ConferenceFile(const std::vector<Conference>& conferences);
std::string FileAreaFile(const std::vector<FileArea>& areas);

// One user's access flags; flags missing from the vectors are 0, extra ones
// are not written.
struct UserFlags {
  std::vector<uint16_t> conference;
  std::vector<uint16_t> area;
};

// The flag at `index`; 0 past the end of the vector.
uint16_t FlagAt(const std::vector<uint16_t>& flags, size_t index);

// The block size of USERS.SUP for nc conferences and na areas.
constexpr size_t UserBlockSize(size_t nc, size_t na) {
  return kConferenceFlagsSize * nc + kAreaFlagSize * na;
}

// One user's USERS.SUP block: nc 10-byte conference entries (the accessFlag
// word at offset 2 of each, the other bytes 0), then na area flag words.
std::string UserBlock(const UserFlags& flags, size_t nc, size_t na);
// The blocks of all users, user 1 first.
std::string UsersFile(const std::vector<UserFlags>& users, size_t nc, size_t na);

// QUAREL.SYS: every line ended by CR LF.
std::string NodeFile(const std::vector<std::string>& lines);
// The 20 lines of a node information file for a caller: line 1 the user
// number, line 4 the level text, the other lines plausible values.
std::vector<std::string> NodeLinesFor(int userNumber, const std::string& levelText);
std::string NodeFileFor(int userNumber, const std::string& levelText);

// Whether a caller of `callerLevel` gets an entry listed, by the host's rule:
// restricted 1 with flag 1 always, with flag 0 never, otherwise by level.
bool IsListed(int16_t level, uint16_t restricted, uint16_t accessFlag, double callerLevel);

// How many entries a user's flags admit, with the flag of entry k at index k.
size_t AccessibleConferences(const std::vector<Conference>& conferences,
                             const UserFlags& flags, double callerLevel);
size_t AccessibleAreas(const std::vector<FileArea>& areas, const UserFlags& flags,
                       double callerLevel);

}  // namespace vexlor::hostfiles
