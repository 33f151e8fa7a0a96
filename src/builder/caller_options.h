// The options that ask a run what a given caller would see: an explanation
// of each menu's entries, or the menus written into a folder of the
// sysop's choosing, for the node file's caller or for a user number and
// level given here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexlor::builder {

enum class RunMode {
  kMenus,    // the menus, into the display directory
  kExplain,  // what each menu would list and why; writes nothing
  kPreview,  // the menus, into the preview folder instead
};

struct CallerOptions {
  RunMode mode = RunMode::kMenus;
  std::string previewDirectory;          // --preview DIR, a DOS path
  // --preview-fd N: the preview folder as the program that started this one
  // opened it and handed it down (a descriptor; on Windows a handle's value);
  // DIR then only names it in messages.
  std::optional<long long> previewHanded;
  std::optional<double> userNumber;      // --user N, in place of line 1 of the node file
  std::optional<std::string> levelText;  // --level TEXT, in place of line 4
  bool json = false;                     // --explain --json
  std::vector<std::string> words;        // everything else: the run's own words
};

struct ParsedCallerOptions {
  CallerOptions options;
  std::string error;  // why the options cannot be used, with the mend; empty when they can
};

// Takes --explain, --preview DIR, --preview-fd N, --user N, --level TEXT and --json (also
// written --option=VALUE) out of the arguments, wherever they stand. With
// none of them, the words are the arguments as they are.
ParsedCallerOptions ParseCallerOptions(const std::vector<std::string>& arguments);

// The folder a preview's menu paths start with: `dir` without one trailing
// separator, as the display directory has none.
std::string PreviewMenuDirectory(const std::string& dir);

// Why a level given on the command line cannot stand in for line 4 of the
// node file, or empty: it must read whole as a number, and name menu files.
std::string LevelTextProblem(const std::string& levelText);

// For a user given on the command line: a failure when the user's block
// would start at or past the end of the user supplemental file, so that
// the file holds no flags for them. Nothing can be known when the block
// is empty (no conferences and no file areas).
void CheckUserInFile(double userNumber, int16_t blockSize, int64_t fileSize, bool missing);

}  // namespace vexlor::builder
