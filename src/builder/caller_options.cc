/*
 * Splits a command line into caller options and the run's own words, checking a user number and a
 * level as it meets them. ParseCallerOptions walks the arguments once, stops at the first problem
 * and returns it as text; which options go together is checked after the walk. CheckUserInFile
 * needs the block and file sizes, so it is a separate step, and it fails through dos::Raise
 * instead.
 */
#include "builder/caller_options.h"

#include <limits>
#include <string_view>

#include "dos/error.h"
#include "dos/number_text.h"
#include "layout/menu_names.h"

namespace vexlor::builder {
namespace {

constexpr std::string_view kExplain = "--explain", kPreview = "--preview", kUser = "--user", kLevel = "--level",
                           kJson = "--json";

// A whole number from 1, digits only, as line 1 of a node file holds it.
std::optional<double> UserNumber(const std::string& text) {
  // Ten digits are enough for 2147483647 and keep the sum below far inside 64 bits. Leading zeros
  // count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<double>(value);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string PreviewMenuDirectory(const std::string& dir) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir.substr(0, dir.size() - 1);
  return dir;
}

std::string LevelTextProblem(const std::string& levelText) {
  std::string bad = layout::BadLevelCharacter(levelText);
  // Characters are checked before the number, so a level with both faults gets the file name
  // message.
  if (!bad.empty()) {
    return "--level " + Quoted(levelText) + " holds " + bad + ", which no menu file name may hold; give the level " +
           "as the host writes it in line 4 of QUAREL.SYS, such as 20";
  }
  // Read as the node file's line 4 is read, and the whole text read.
  dos::NumberReader reader;
  bool whole = true;
  // Once the reader refuses a character it is fed no more. HasDigits then catches text that was
  // accepted but holds no digit, such as an empty one.
  for (char c : levelText) whole = whole && reader.Feed(c);
  if (!whole || !reader.HasDigits()) {
    return "--level " + Quoted(levelText) + " is not a number; give the level as the host writes it in line 4 " +
           "of QUAREL.SYS, such as 20";
  }
  return {};
}

ParsedCallerOptions ParseCallerOptions(const std::vector<std::string>& arguments) {
  ParsedCallerOptions parsed;
  CallerOptions& o = parsed.options;
  std::string& error = parsed.error;
  auto setMode = [&](RunMode mode) {
    // Repeating the same mode is allowed; a different second one ends the walk.
    if (o.mode != RunMode::kMenus && o.mode != mode) error = "give either --explain or --preview, not both";
    o.mode = mode;
  };
  for (size_t i = 0; i < arguments.size() && error.empty(); ++i) {
    const std::string& arg = arguments[i];
    // The option's value: after "=", or the next argument.
    auto value = [&](std::string_view option, std::string& out) {
      // Relies on is() having matched: a longer argument then has "=" right after the name, so
      // "--user=" gives an empty value.
      if (arg.size() > option.size()) {
        out = arg.substr(option.size() + 1);
      } else if (i + 1 < arguments.size()) {
        // Moves the outer loop past the value, whatever it looks like: in "--user --json" the text
        // "--json" is taken as the user number and refused.
        out = arguments[++i];
      } else {
        error = std::string(option) + " needs a value";
        return false;
      }
      return true;
    };
    auto is = [&](std::string_view option) {
      // The "=" test keeps a longer name such as "--users" from passing for "--user"; it stays a
      // word.
      return arg == option || (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=');
    };
    std::string text;
    if (arg == kExplain) {
      setMode(RunMode::kExplain);
    } else if (arg == kJson) {
      o.json = true;
    } else if (is(kPreview)) {
      setMode(RunMode::kPreview);
      if (value(kPreview, text)) {
        o.previewDirectory = text;
        if (text.empty()) error = "--preview needs a folder for the menus";
      }
    } else if (is(kUser)) {
      if (value(kUser, text)) {
        o.userNumber = UserNumber(text);
        if (!o.userNumber) {
          error = "--user " + Quoted(text) + " is not a user number; give a whole number from 1 to 2147483647, " +
                  "the user's place in USERS.SUP as line 1 of QUAREL.SYS gives it";
        }
      }
    } else if (is(kLevel)) {
      if (value(kLevel, text)) {
        o.levelText = text;
        error = LevelTextProblem(text);
      }
    } else {
      o.words.push_back(arg);
    }
  }
  if (!error.empty()) return parsed;
  // Checked after the walk because the mode may come last, as in "--user 3 --explain".
  if (o.mode == RunMode::kMenus && (o.userNumber || o.levelText || o.json)) {
    // Menus for another caller must not replace the live ones.
    error = "--user, --level and --json go with --explain or --preview DIR";
  } else if (o.json && o.mode != RunMode::kExplain) {
    error = "--json goes with --explain";
  }
  return parsed;
}

void CheckUserInFile(double userNumber, int16_t blockSize, int64_t fileSize, bool missing) {
  // Also keeps the division below from dividing by zero.
  if (blockSize <= 0) return;
  // In double, since a large user number times the block size can exceed 32 bits. User 4 with
  // blocks of 30 starts at byte 90, counted from 0.
  double start = (userNumber - 1) * blockSize;
  if (start < static_cast<double>(fileSize)) return;
  std::string user = "user " + dos::NumberForPeople(userNumber) + " (--user)";
  // Apart from the case below, which would offer users from 1 to 0.
  if (fileSize == 0) {
    dos::Raise(dos::kOverflow, user + " has no flags: the file " + (missing ? "does not exist" : "is empty"));
  }
  // Rounds up so that a partial last block counts as a user, in step with the test on start: 91
  // bytes in blocks of 30 give 4.
  int64_t users = (fileSize + blockSize - 1) / blockSize;
  dos::Raise(dos::kOverflow, user + " is past the end of the file: " +
                                 "the user's block of " + std::to_string(blockSize) + " bytes would start at byte " +
                                 dos::NumberForPeople(start) + ", and the file has " + std::to_string(fileSize) +
                                 " bytes (" + std::to_string(users) + (users == 1 ? " user" : " users") +
                                 "); give a user number from 1 to " + std::to_string(users));
}

}  // namespace vexlor::builder
