/*
 * Makes a tree of conferences, areas and users from a seed, and picks callers for the nodes of
 * such a tree. MakeSampleTree hands one generator by reference to the name and flag helpers, so
 * each drawn value depends on the draws before it. They run in a fixed order: shuffled names if
 * the pattern wants them, then conferences, areas and users. One draw more or less, or a table of
 * another length, therefore changes what a seed gives. NodeCallers draws nothing and only reads a
 * finished tree, where a user's number is the vector index plus one.
 */
#include "mkbbs/sample_tree.h"

#include <array>
#include <cstdio>
#include <utility>

namespace vexlor::mkbbs {
namespace {

using hostfiles::Conference;
using hostfiles::FileArea;

uint64_t SplitMixStep(uint64_t& state) {
  // The counter moves before it is mixed, so seed 0 does not start with the 0 that mixing 0 would
  // give. Sums and products wrap at 64 bits, as unsigned types define.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A small board as a sysop would set it up: networked echoes, local
// conferences with no network, a few restricted ones, mixed case, a name
// longer than the menu's 32 columns and code page 850 letters (0x82 e-acute,
// 0x94 o-umlaut).
const Conference kBoardConferences[] = {
    {0, 0, "Main Board", ""},
    {0, 0, "Local Events", ""},
    {10, 0, "Games", ""},
    {10, 0, "Caf\x82 Chat", ""},
    {20, 0, "Buy & Sell", ""},
    {10, 0, "Vintage Computers & Retro Hardware Talk", ""},
    {100, 1, "Sysop Lounge", ""},
    {50, 1, "Beta Testers", ""},
    {20, 0, "K\x94ln Meetup", ""},
    {10, 0, "ham radio", ""},
    {10, 0, "Programming", "StarNet"},
    {10, 0, "C and C++", "StarNet"},
    {10, 0, "Assembler", "StarNet"},
    {20, 0, "Modems & Networking", "StarNet"},
    {20, 0, "Hardware Help", "StarNet"},
    {30, 0, "OS/2 Corner", "StarNet"},
    {10, 0, "DOS Help", "OakNet"},
    {10, 0, "Windows Talk", "OakNet"},
    {20, 0, "Graphics & Design", "OakNet"},
    {20, 0, "Music Makers", "OakNet"},
    {30, 1, "OakNet Coordinators", "OakNet"},
    {10, 0, "Science Fiction", "RiverNet"},
    {10, 0, "Books", "RiverNet"},
    {10, 0, "Movies & TV", "RiverNet"},
    {20, 0, "Politics", "RiverNet"},
    {20, 0, "Sports", "RiverNet"},
    {0, 0, "Newcomers", "RiverNet"},
    {40, 0, "Adult Discussion (18+)", "RiverNet"},
    {100, 1, "Hub Sysops", "RiverNet"},
    {10, 0, "BBS Ads", "rivernet"},
};

// An entry's position is its index in the users' area flags. The character after a \x escape must
// not be a hexadecimal digit, or the escape would swallow it.
const FileArea kBoardAreas[] = {
    {0, 0, "New Uploads"},       {10, 0, "DOS Utilities"},      {10, 0, "Windows Utilities"},
    {10, 0, "Archivers"},        {10, 0, "Communications"},     {20, 0, "BBS Software"},
    {20, 0, "BBS Door Games"},   {10, 0, "Games - Arcade"},     {10, 0, "Games - Adventure"},
    {10, 0, "Games - Strategy"}, {20, 0, "Programming - C"},    {20, 0, "Programming - Pascal"},
    {20, 0, "Programming - Assembler"},                         {10, 0, "Graphics Viewers"},
    {20, 0, "GIF Pictures"},     {30, 0, "Music & MOD Files"},  {10, 0, "Text Files"},
    {10, 0, "Ham Radio"},        {10, 0, "Science & Education"},
    {10, 0, "Business & Finance"},                              {20, 0, "Virus Scanners"},
    {10, 0, "Fonts"},            {10, 0, "Disk Tools"},         {10, 0, "Editors"},
    {20, 0, "OS/2 Programs"},    {30, 0, "Hardware Drivers"},   {10, 0, "Nodelists"},
    {10, 0, "StarNet Info"},     {10, 0, "OakNet Info"},        {10, 0, "RiverNet Info"},
    {0, 0, "Read Me First"},     {10, 0, "Caf\x82 Menus & Recipes"},
    {10, 0, "Shareware Registration & Order Forms"},
    {50, 1, "Beta Releases"},    {100, 1, "Sysop Tools"},       {100, 1, "Hub Mail Packets"},
    {40, 0, "Adult Pictures (18+)"},                            {20, 0, "k\x94lner stuff"},
    {10, 2, "Free Software"},    {60, 0, "Registered Users Only"},
};

// Users of the hand-made board: sysop, co-sysop, a beta tester, two regular
// callers and a new caller.
const int16_t kBoardUserLevels[] = {110, 100, 50, 20, 20, 10};

const char* const kWords[] = {
    "Amiga",  "Atari",   "Basic",   "Chess",    "Cooking", "Comics",  "Cars",     "Dogs",
    "Echo",   "Fishing", "Gardens", "Hiking",   "Images",  "Jazz",    "Kites",    "Linux",
    "Maps",   "Net",     "Opera",   "Puzzles",  "Quilts",  "Radio",   "Sailing",  "Trains",
    "Unix",   "Video",   "Weather", "Xmodem",   "Yoga",    "Zines",   "news",     "talk",
};
const char* const kNetworks[] = {"StarNet", "OakNet", "RiverNet", "", "", "QuarelNet"};
// Repeats are weights: level 10 comes up three times in nine, level 100 once.
const int16_t kLevels[] = {0, 10, 10, 10, 20, 20, 30, 50, 100};

template <typename T, size_t N>
const T& Pick(SplitMix64& rng, const T (&items)[N]) {
  return items[rng.Below(N)];
}

// Leading zeros make byte order equal number order up to 99999; 100000 would sort before 99999.
// The stem Conference, a blank and the 20 digits of the largest 64-bit number take 31 bytes, which
// leaves one for the NUL.
std::string Numbered(const char* stem, size_t number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s %05zu", stem, number);
  return buffer;
}

std::string RandomName(SplitMix64& rng) {
  // Letters of both cases, digits, blanks (leading ones too) and the upper
  // half of the code page; never NUL, which would end the text.
  std::string name(1 + rng.Below(40), ' ');
  for (char& c : name) {
    // Of eight kinds, three are small letters, three capitals, one a blank or digit and one an
    // upper-half byte.
    uint64_t kind = rng.Below(8);
    if (kind < 3) c = static_cast<char>('a' + rng.Below(26));
    else if (kind < 6) c = static_cast<char>('A' + rng.Below(26));
    else if (kind < 7) c = static_cast<char>(rng.Below(2) ? ' ' : '0' + rng.Below(10));
    else c = static_cast<char>(0x80 + rng.Below(128));
  }
  return name;
}

// The name grows statement by statement, since the operands of a single sum could be evaluated in
// another order by another compiler. The longest result has 7 + 3 + 7 + 3 = 20 bytes.
std::string MadeUpName(SplitMix64& rng) {
  std::string name = Pick(rng, kWords);
  name += rng.Below(2) ? " & " : " ";
  name += Pick(rng, kWords);
  if (rng.Below(4) == 0) name += " " + std::to_string(rng.Below(100));
  return name;
}

// Family beginnings of 16 to 30 bytes, each ending where the members'
// own words start.
const char* const kFamilies[] = {
    "Games - Arcade & Action - ",
    "Games - Puzzle & Strategy - ",
    "Uploads - ",
    "  Programming - Source Code: ",
    "Utilities - Disk & File: ",
    "Caf\x82 & K\x94ln - Regional ",
    "   ARCHIVES - CD-ROM Vol ",
    "graphics - gif & jpeg images - ",
    "Echo Mail - Network Hub ",
    "Communications - Terminals ",
};

std::string FamilyName(SplitMix64& rng) {
  std::string name = Pick(rng, kFamilies);
  if (name.size() < 16) name.resize(16, ' ');  // "Uploads -" and blanks
  // Cuts the 31 bytes of the graphics family to 30, which drops its last blank: the word then
  // follows the hyphen directly.
  if (name.size() > 30) name.resize(30);
  name += Pick(rng, kWords);
  if (rng.Below(3) == 0) name += " " + std::to_string(rng.Below(1000));
  // Needed by that family alone: 30 bytes, 7 for a word like Fishing and 4 for a blank and 123
  // make 41, so the last digit goes.
  if (name.size() > 40) name.resize(40);
  return name;
}

// 37 shared bytes, then the entry's place in a shuffled order as three
// digits of base 64 ('0' to 'o'), so names differ only at their end.
std::vector<std::string> SharedPrefixNames(SplitMix64& rng, size_t count) {
  std::vector<size_t> places(count);
  for (size_t i = 0; i < count; ++i) places[i] = i;
  // Fisher-Yates shuffle: slot i - 1 trades with one of the slots 0 to i - 1, itself included, so
  // each place stays in the list exactly once. A count of 0 or 1 draws nothing.
  for (size_t i = count; i > 1; --i) std::swap(places[i - 1], places[rng.Below(i)]);
  std::vector<std::string> names;
  for (size_t place : places) {
    std::string name = "Shared Beginning Of Every Name Here: ";
    // Highest digit first, so byte order follows place order. Place 130 is 0, 2, 2 in base 64 and
    // gives 022. Three digits tell 262144 names apart; places beyond that repeat.
    for (int digit = 2; digit >= 0; --digit) name += static_cast<char>('0' + (place >> (6 * digit)) % 64);
    names.push_back(name);
  }
  return names;
}

// The name of entry `index` (from 0) of `count`, for patterns other than
// realistic, random, families and shared prefix.
std::string PatternName(NamePattern pattern, const char* stem, size_t index, size_t count) {
  switch (pattern) {
    case NamePattern::kEqual: return std::string(stem) + " Same Name";
    case NamePattern::kSorted: return Numbered(stem, index + 1);
    // Descending: of 50 entries the first is numbered 50 and the last 1.
    default: return Numbered(stem, count - index);
  }
}

uint16_t RandomRestricted(SplitMix64& rng) {
  uint64_t roll = rng.Below(16);
  return roll < 2 ? 1 : roll == 2 ? 2 : 0;
}

// Access flags as the host keeps them: mostly 0, a grant (1) now and then,
// rarely some other value.
uint16_t RandomFlag(SplitMix64& rng) {
  uint64_t roll = rng.Below(10);
  return roll < 6 ? 0 : roll < 9 ? 1 : 2;
}

// Whether two users' flags list different entries for a caller of `level`.
bool ListsDiffer(const SampleTree& tree, const hostfiles::UserFlags& a, const hostfiles::UserFlags& b,
                 double level) {
  // Compares what IsListed answers, not the flags themselves: users whose flags differ but who see
  // the same entries at this level count as alike.
  for (size_t k = 0; k < tree.conferences.size(); ++k) {
    const Conference& c = tree.conferences[k];
    if (hostfiles::IsListed(c.level, c.restricted, hostfiles::FlagAt(a.conference, k), level) !=
        hostfiles::IsListed(c.level, c.restricted, hostfiles::FlagAt(b.conference, k), level)) {
      return true;
    }
  }
  for (size_t k = 0; k < tree.areas.size(); ++k) {
    const FileArea& f = tree.areas[k];
    if (hostfiles::IsListed(f.level, f.restricted, hostfiles::FlagAt(a.area, k), level) !=
        hostfiles::IsListed(f.level, f.restricted, hostfiles::FlagAt(b.area, k), level)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<int64_t> NodeCallers(const SampleTree& tree, int64_t caller, double level, size_t nodes) {
  std::vector<int64_t> callers;
  if (nodes == 0) return callers;
  callers.push_back(caller);
  if (nodes == 1) return callers;
  // Decided before the caller is used as an index, since 0 or a number past the last user would
  // reach outside the vector. Such a caller is compared with empty flags.
  bool known = caller >= 1 && static_cast<uint64_t>(caller) <= tree.users.size();
  hostfiles::UserFlags none;
  const hostfiles::UserFlags& own = known ? tree.users[caller - 1].flags : none;
  for (size_t u = 0; u < tree.users.size() && callers.size() == 1; ++u) {
    const User& user = tree.users[u];
    // The level is the argument, not the one stored for the caller. Stored levels are whole
    // numbers, so 25.5 matches nobody.
    if (static_cast<int64_t>(u + 1) != caller && user.level == level &&
        ListsDiffer(tree, own, user.flags, level)) {
      callers.push_back(static_cast<int64_t>(u + 1));
    }
  }
  if (callers.size() == 1) return {};
  // A partner was found, so there is at least one user and the remainder is defined. With 6 users,
  // node 3 gets user 1, node 8 user 6 and node 9 user 1 again. The users at nodes 1 and 2 may come
  // up twice.
  for (size_t node = 3; node <= nodes; ++node) {
    callers.push_back(static_cast<int64_t>((node - 3) % tree.users.size() + 1));
  }
  return callers;
}

uint64_t SplitMix64::Next() { return SplitMixStep(state_); }

SampleTree MakeSampleTree(const TreeOptions& options) {
  SplitMix64 rng(options.seed);
  SampleTree tree;
  bool realistic = options.names == NamePattern::kRealistic;
  bool shared = options.names == NamePattern::kSharedPrefix;
  std::vector<std::string> sharedConferences, sharedNetworks, sharedAreas;
  // Each list has a shuffle of its own, so a conference's network does not follow the order of its
  // name.
  if (shared) {
    sharedConferences = SharedPrefixNames(rng, options.conferences);
    sharedNetworks = SharedPrefixNames(rng, options.conferences);
    sharedAreas = SharedPrefixNames(rng, options.areas);
  }

  for (size_t i = 0; i < options.conferences; ++i) {
    Conference c;
    // Table entries take no draws and are the same for every seed; only entries past the table's
    // end are made up. A smaller count keeps the table's beginning.
    if (realistic && i < std::size(kBoardConferences)) {
      c = kBoardConferences[i];
    } else {
      c.level = Pick(rng, kLevels);
      c.restricted = RandomRestricted(rng);
      switch (options.names) {
        case NamePattern::kRealistic:
          c.name = MadeUpName(rng);
          c.network = Pick(rng, kNetworks);
          break;
        case NamePattern::kRandom:
          c.name = RandomName(rng);
          // One in four gets no network; the second name is drawn only for the others.
          c.network = rng.Below(4) ? RandomName(rng) : "";
          break;
        case NamePattern::kFamilies:
          c.name = FamilyName(rng);
          c.network = Pick(rng, kNetworks);
          break;
        case NamePattern::kSharedPrefix:
          c.name = sharedConferences[i];
          c.network = sharedNetworks[i];
          break;
        // Equal, sorted and reversed names need no draws. In the last two the network carries the
        // same number as the name, so both orders run alike.
        default:
          c.name = PatternName(options.names, "Conference", i, options.conferences);
          c.network = PatternName(options.names, "Net", i, options.conferences);
      }
    }
    tree.conferences.push_back(c);
  }

  for (size_t i = 0; i < options.areas; ++i) {
    FileArea a;
    if (realistic && i < std::size(kBoardAreas)) {
      a = kBoardAreas[i];
    } else {
      a.level = Pick(rng, kLevels);
      a.restricted = RandomRestricted(rng);
      if (options.names == NamePattern::kRealistic) a.name = MadeUpName(rng);
      else if (options.names == NamePattern::kRandom) a.name = RandomName(rng);
      else if (options.names == NamePattern::kFamilies) a.name = FamilyName(rng);
      else if (shared) a.name = sharedAreas[i];
      else a.name = PatternName(options.names, "Area", i, options.areas);
    }
    tree.areas.push_back(a);
  }

  for (size_t u = 0; u < options.users; ++u) {
    User user;
    user.level = realistic && u < std::size(kBoardUserLevels) ? kBoardUserLevels[u]
                                                              : Pick(rng, kLevels);
    // One flag per entry, so that index k of the flags means entry k of the tree, as ListsDiffer
    // reads them.
    user.flags.conference.resize(options.conferences);
    user.flags.area.resize(options.areas);
    // On the hand-made board the sysop, user 1, is granted everything.
    bool sysop = realistic && u == 0;
    for (uint16_t& f : user.flags.conference) f = sysop ? 1 : RandomFlag(rng);
    for (uint16_t& f : user.flags.area) f = sysop ? 1 : RandomFlag(rng);
    tree.users.push_back(std::move(user));
  }
  return tree;
}

}  // namespace vexlor::mkbbs
