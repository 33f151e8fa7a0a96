// What a caller would see, and why: for each menu, the entries it lists in
// its order and those it leaves out, each with the rule that decided, for
// people (80 columns) and for scripts (JSON).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/catalogs.h"
#include "builder/user_access.h"

namespace vexlor::builder {

struct ExplainedEntry {
  int16_t recordNumber = 0;  // the number the menu shows and a caller types
  std::string name;          // without its trailing blanks
  int16_t level = 0;
  uint16_t restricted = 0;
  EntryDecision decision{};
};

struct MenuExplanation {
  bool built = false;  // false when the mode word leaves the menu out
  std::string menuPath;
  int16_t total = 0;
  std::vector<ExplainedEntry> listed;   // in the menu's order
  std::vector<ExplainedEntry> leftOut;  // in record order
};

struct CallerExplanation {
  double userNumber = 0;
  bool userGiven = false;   // by --user, not line 1 of the node file
  double callerLevel = 0;
  std::string levelText;
  bool levelGiven = false;  // by --level, not line 4
  std::string nodeFile;     // the node file's DOS path
  std::string usersFile;    // USERS.SUP's DOS path
  int64_t usersFileSize = 0;
  int64_t blockStart = 0;   // the byte the caller's block starts at
  int16_t blockSize = 0;
  int16_t sortConferences = 0, sortFileAreas = 0;
  MenuExplanation conferences, fileAreas;
};

// A menu's entries: `asRead` the catalog in record order and `decisions`
// made for it, `listed` the entries the menu lists, in its order. Fails
// (an internal error) when the two disagree on what is listed.
MenuExplanation ExplainMenu(const std::vector<ConferenceEntry>& asRead, const std::vector<EntryDecision>& decisions,
                            const std::vector<ConferenceEntry>& listed);
MenuExplanation ExplainMenu(const std::vector<FileAreaEntry>& asRead, const std::vector<EntryDecision>& decisions,
                            const std::vector<FileAreaEntry>& listed);

// The rule that decided, in a sysop's words: "level 30, above the caller's
// 20", "restricted, and the caller's flag 0 denies it".
std::string RuleWords(const ExplainedEntry& entry, double callerLevel);

// The explanation at 80 columns, lines ended by LF. Texts from the host's
// files are code page 850: on a terminal shown as UTF-8, elsewhere as their
// bytes, control bytes as \xNN.
std::string FormatExplanation(const CallerExplanation& explanation, bool terminal);
// The same as one JSON object, texts in UTF-8, an entry per line.
std::string FormatExplanationJson(const CallerExplanation& explanation);

}  // namespace vexlor::builder
