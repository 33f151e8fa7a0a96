/*
 * Joins a menu's catalog, the access decisions and the entries listed into one explanation, then
 * writes it as text for people or as JSON. ExplainMenu comes first and raises an error if the menu
 * and the decisions disagree, so the formatters print without checking again. Both formatters take
 * their reasons from RuleWords and their order names from the same helpers, which keeps the two
 * outputs in agreement. Texts from host files pass through a `shown` function in the text form and
 * through Json in the other.
 */
#include "builder/explain.h"

#include <cmath>

#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "dos/shown_text.h"
#include "dos/text_field.h"

namespace vexlor::builder {
namespace {

template <typename Entry>
ExplainedEntry Explained(const Entry& e, const EntryDecision& decision) {
  // The braces fill ExplainedEntry by position, so this list must follow the order of its fields.
  return {e.recordNumber, std::string(dos::TrimTrailingBlanks(FieldView(e.name))), e.level, e.restricted, decision};
}

// Needs one decision for each entry as read, at the same index. The two loops check both
// directions: an entry in the menu must have been decided as listed, and an entry missing from it
// must not.
template <typename Entry>
MenuExplanation Explain(const std::vector<Entry>& asRead, const std::vector<EntryDecision>& decisions,
                        const std::vector<Entry>& listed) {
  // Entry k as read is record k + 1, which finds its decision.
  auto disagree = [] { dos::Raise(dos::kInternalError, "the explanation and the menu disagree on an entry"); };
  MenuExplanation m;
  m.built = true;
  m.total = static_cast<int16_t>(asRead.size());
  std::vector<bool> inMenu(asRead.size());
  for (const Entry& e : listed) {
    // A record number of 0 gives -1, which becomes a huge size_t, so the single bound test below
    // also refuses numbers under 1.
    auto k = static_cast<size_t>(e.recordNumber - 1);
    // The bound is tested first because the other two tests index by k. A k already marked means
    // the menu lists the same record twice.
    if (k >= asRead.size() || inMenu[k] || !decisions[k].decision.listed) disagree();
    inMenu[k] = true;
    m.listed.push_back(Explained(e, decisions[k]));
  }
  for (size_t k = 0; k < asRead.size(); ++k) {
    if (inMenu[k]) continue;
    if (decisions[k].decision.listed) disagree();
    m.leftOut.push_back(Explained(asRead[k], decisions[k]));
  }
  return m;
}

std::string Number(double value) { return dos::NumberForPeople(value); }

// A value other than 1 or 2 means file order. For file areas 2 does too, as only 1 sorts them.
const char* ConferenceOrder(int16_t option) {
  return option == 1 ? "by name" : option == 2 ? "by network, then name" : "in file order";
}
const char* FileAreaOrder(int16_t option) { return option == 1 ? "by name" : "in file order"; }

const char* RuleName(AccessRule rule) {
  // Without a default case, a compiler that checks switches over enums can point out a rule added
  // to AccessRule and not named here.
  switch (rule) {
    case AccessRule::kLevel: return "level";
    case AccessRule::kRestrictedDenied: return "restricted-denied";
    case AccessRule::kRestrictedGranted: return "restricted-granted";
    case AccessRule::kRestrictedByLevel: return "restricted-by-level";
  }
  return "";
}

// The level as the node file has it, and what it reads as where that differs.
template <typename Shown>
std::string LevelShown(const CallerExplanation& x, Shown shown) {
  std::string number = Number(x.callerLevel);
  // Compared as text, not as a number: "20" is shown bare, while " 20" becomes "\" 20\" (read as
  // 20)", so a reader sees what the file really holds.
  if (x.levelText == number) return number;
  // Appended, not a "literal" + string: GCC 12 at -O3 warns falsely of an
  // overlapping copy in that operator.
  std::string words = "\"";
  words += shown(x.levelText);
  words += "\" (read as " + number + ")";
  return words;
}

std::string BlockWords(const CallerExplanation& x) {
  if (x.blockSize == 0) return "nothing to read (no conferences and no file areas)";
  std::string size = std::to_string(x.usersFileSize);
  // Offsets count from 0, so a start equal to the size is already past the last byte: in a file of
  // 90 bytes the last is byte 89, and a block at 90 has nothing to read.
  if (x.blockStart >= x.usersFileSize) {
    return "the user's block would start at byte " + std::to_string(x.blockStart) + ", past the end of the file (" +
           size + " bytes): every flag reads as 0";
  }
  std::string words = "the user's " + std::to_string(x.blockSize) + " bytes from byte " +
                      std::to_string(x.blockStart) + " of " + size;
  // A block may begin inside the file and end outside it. With start 60 and 30 bytes, a file of 80
  // gets this note, and one of exactly 90 does not.
  if (x.blockStart + x.blockSize > x.usersFileSize) words += "; the flags past the end read as 0";
  return words;
}

template <typename Shown>
void FormatMenu(std::string& out, const char* title, const char* what, const char* order, const MenuExplanation& m,
                double callerLevel, Shown shown) {
  out += "\n";
  if (!m.built) {
    out += std::string(title) + ": not built (the mode word leaves it out)\n";
    return;
  }
  out += std::string(title) + " " + shown(m.menuPath) + "\n";
  out += "  " + std::to_string(m.listed.size()) + " of " + std::to_string(m.total) + " " + what + " listed, " +
         order + "\n";
  auto entries = [&](const std::vector<ExplainedEntry>& list) {
    if (list.empty()) out += "    none\n";
    for (const ExplainedEntry& e : list) {
      std::string number = std::to_string(e.recordNumber);
      // Right-aligns the number in seven columns: 12 gets five blanks. The size is compared before
      // subtracting because the unsigned difference would wrap for a longer number.
      out += std::string(number.size() < 7 ? 7 - number.size() : 0, ' ') + number + "  " + shown(e.name) + "\n";
      // Nine blanks put the reason under the name: seven columns for the number and two blanks
      // after it.
      out += "         " + RuleWords(e, callerLevel) + "\n";
    }
  };
  out += "  Listed, in the menu's order (down the left column, then the right),\n"
         "  each with the number a caller types:\n";
  entries(m.listed);
  out += "  Left out:\n";
  entries(m.leftOut);
}

// A JSON string of host bytes: code page 850 in UTF-8, control bytes escaped.
std::string Json(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : bytes) {
    // Where plain char is signed, byte 0x82 would be negative and pass for a control byte in the
    // tests below.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else if (u < 0x80) {
      out += c;
    } else {
      dos::AppendUtf8(out, dos::Cp850ToUnicode(u));
    }
  }
  return out + "\"";
}

// JSON has no way to write infinity or NaN, so those become null.
std::string JsonNumber(double value) { return std::isfinite(value) ? Number(value) : "null"; }
const char* JsonBool(bool value) { return value ? "true" : "false"; }

void JsonMenu(std::string& out, const char* key, const char* order, const MenuExplanation& m, double callerLevel) {
  out += "  \"" + std::string(key) + "\": {\"built\": " + JsonBool(m.built);
  if (!m.built) {
    out += "}";
    return;
  }
  out += ", \"menu\": " + Json(m.menuPath) + ", \"order\": " + Json(order) + ", \"total\": " +
         std::to_string(m.total) + ", \"listedCount\": " + std::to_string(m.listed.size()) + ", \"entries\": [";
  // Listed entries first, in the menu's order, then those left out.
  auto entry = [&](const ExplainedEntry& e, size_t position) {
    // Position 0 stands for an entry left out and gives "listed": false with a null menuPosition;
    // real positions count from 1. They are not the record numbers, which stay in "number".
    const AccessDecision& d = e.decision.decision;
    return "{\"number\": " + std::to_string(e.recordNumber) + ", \"name\": " + Json(e.name) +
           ", \"listed\": " + JsonBool(position != 0) + ", \"menuPosition\": " +
           (position != 0 ? std::to_string(position) : "null") + ", \"level\": " + std::to_string(e.level) +
           ", \"restricted\": " + std::to_string(e.restricted) + ", \"flag\": " +
           std::to_string(e.decision.accessFlag) + ", \"rule\": \"" + RuleName(d.rule) +
           "\", \"levelAdmits\": " + JsonBool(d.levelAdmits) + ", \"why\": " + Json(RuleWords(e, callerLevel)) +
           "}";
  };
  // Only the first entry written goes without a comma. The separator carries over from one loop to
  // the next, so the entries left out continue the array correctly whether or not any were listed.
  const char* separator = "\n    ";
  for (size_t i = 0; i < m.listed.size(); ++i, separator = ",\n    ") out += separator + entry(m.listed[i], i + 1);
  for (const ExplainedEntry& e : m.leftOut) {
    out += separator + entry(e, 0);
    separator = ",\n    ";
  }
  out += m.listed.empty() && m.leftOut.empty() ? "]}" : "\n  ]}";
}

}  // namespace

MenuExplanation ExplainMenu(const std::vector<ConferenceEntry>& asRead, const std::vector<EntryDecision>& decisions,
                            const std::vector<ConferenceEntry>& listed) {
  return Explain(asRead, decisions, listed);
}

MenuExplanation ExplainMenu(const std::vector<FileAreaEntry>& asRead, const std::vector<EntryDecision>& decisions,
                            const std::vector<FileAreaEntry>& listed) {
  return Explain(asRead, decisions, listed);
}

std::string RuleWords(const ExplainedEntry& e, double callerLevel) {
  const AccessDecision& d = e.decision.decision;
  // Built before the switch because two rules end in it. Level 30 against a caller's 20 gives "30,
  // above the caller's 20"; the wording follows levelAdmits and does not compare the levels again.
  std::string byLevel = std::to_string(e.level) + (d.levelAdmits ? ", at most the caller's " : ", above the caller's ") +
                        Number(callerLevel);
  switch (d.rule) {
    case AccessRule::kLevel:
      // A restricted value such as 2 can still be decided by level alone; the value is then named,
      // so that nobody takes the entry for a restricted one.
      if (e.restricted == 0) return "level " + byLevel;
      return "not restricted (value " + std::to_string(e.restricted) + "); level " + byLevel;
    case AccessRule::kRestrictedDenied:
      return "restricted, and the caller's flag 0 denies it";
    case AccessRule::kRestrictedGranted:
      // Flag 1 grants the entry whatever its level, so an entry of level 100 open to a caller at
      // 20 is worded to show that the flag overrode the level.
      return d.levelAdmits ? "restricted, granted by the caller's flag 1"
                           : "restricted above the caller's level, granted by the caller's flag 1";
    case AccessRule::kRestrictedByLevel:
      return "restricted, flag " + std::to_string(e.decision.accessFlag) + " leaves it to the level: " + byLevel;
  }
  return {};
}

std::string FormatExplanation(const CallerExplanation& x, bool terminal) {
  auto shown = [terminal](std::string_view text) { return terminal ? dos::Cp850ToUtf8(text) : dos::Shown(text); };
  std::string out = "What user " + Number(x.userNumber) + " at level " + LevelShown(x, shown) + " sees\n";
  out += "  User: " + (x.userGiven ? std::string("given by --user") : "line 1 of " + shown(x.nodeFile)) + "\n";
  out += "  Level: " + (x.levelGiven ? std::string("given by --level") : "line 4 of " + shown(x.nodeFile)) + "\n";
  out += "  Flags: " + shown(x.usersFile) + ",\n    " + BlockWords(x) + "\n";
  FormatMenu(out, "Conference menu", "conferences", ConferenceOrder(x.sortConferences), x.conferences,
             x.callerLevel, shown);
  FormatMenu(out, "File-area menu", "file areas", FileAreaOrder(x.sortFileAreas), x.fileAreas, x.callerLevel,
             shown);
  return out;
}

std::string FormatExplanationJson(const CallerExplanation& x) {
  std::string out = "{\n";
  out += "  \"user\": " + JsonNumber(x.userNumber) + ", \"userGiven\": " + JsonBool(x.userGiven) + ",\n";
  out += "  \"level\": " + JsonNumber(x.callerLevel) + ", \"levelText\": " + Json(x.levelText) +
         ", \"levelGiven\": " + JsonBool(x.levelGiven) + ",\n";
  out += "  \"nodeFile\": " + Json(x.nodeFile) + ",\n";
  out += "  \"usersFile\": " + Json(x.usersFile) + ", \"usersFileBytes\": " + std::to_string(x.usersFileSize) +
         ", \"userBlock\": {\"start\": " + std::to_string(x.blockStart) + ", \"bytes\": " +
         std::to_string(x.blockSize) + "},\n";
  JsonMenu(out, "conferences", ConferenceOrder(x.sortConferences), x.conferences, x.callerLevel);
  // JsonMenu ends at its closing brace, so the comma between the two menus has to come from here.
  out += ",\n";
  JsonMenu(out, "fileAreas", FileAreaOrder(x.sortFileAreas), x.fileAreas, x.callerLevel);
  out += "\n}\n";
  return out;
}

}  // namespace vexlor::builder
