// The builder's command line: up to three words, each classified by how it ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlor::builder {

struct RunOptions {
  std::string configFileName = "vexlor.cfg";
  std::string modeWord;  // its last character "C" or "F" leaves out a menu
  bool debug = false;
  // Words that changed nothing, for the warnings: those that end in none of
  // the endings, and those after the third, which are never looked at.
  std::vector<std::string> unmatchedWords;
  std::vector<std::string> wordsPastLimit;
};

constexpr size_t kWordLimit = 3;

// The host hands arguments one by one; blanks between them make the tail.
std::string JoinArguments(const std::vector<std::string>& arguments);
// Leading blanks dropped, cut at the first CR or NUL, a-z in capitals.
std::string PrepareCommandTail(std::string_view tail);
// Words separated by blanks and tabs; scanning stops at the limit.
std::vector<std::string> SplitWords(std::string_view tail, size_t limit);
RunOptions ClassifyWords(const std::vector<std::string>& words);

RunOptions ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace vexlor::builder
