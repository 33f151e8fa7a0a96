#include "builder/command_line.h"

#include <cstdint>
#include <utility>

#include "dos/ascii.h"

namespace vexlor::builder {
namespace {

bool EndsWith(const std::string& word, std::string_view ending) {
  // The length is tested first, since the subtraction would wrap around for a word shorter than
  // the ending.
  return word.size() >= ending.size() && word.compare(word.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    // Argument borders are not marked: an argument holding a blank or tab is later split like any
    // other text.
    tail += arguments[i];
  }
  return tail;
}

std::string PrepareCommandTail(std::string_view tail) {
  size_t start = tail.find_first_not_of(' ');
  tail = start == std::string_view::npos ? std::string_view() : tail.substr(start);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::string prepared(tail);
  for (char& c : prepared) c = dos::AsciiUpper(c);
  return prepared;
}

std::vector<std::string> SplitWords(std::string_view tail, size_t limit) {
  std::vector<std::string> words;
  bool inWord = false;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      inWord = false;
      continue;
    }
    if (!inWord) {
      // Tested only where a new word starts, so the last word allowed is still read to its end.
      if (words.size() == limit) break;
      words.emplace_back();
      inWord = true;
    }
    words.back() += c;
  }
  return words;
}

RunOptions ClassifyWords(const std::vector<std::string>& words) {
  RunOptions options;
  for (const std::string& word : words) {
    if (EndsWith(word, "CFG")) {
      // A later word of the same kind replaces the earlier one.
      options.configFileName = word;
    } else if (EndsWith(word, "F") || EndsWith(word, "C")) {
      options.modeWord = word;
    } else if (EndsWith(word, "DEBUG")) {
      options.debug = true;
    } else {
      options.unmatchedWords.push_back(word);
    }
  }
  return options;
}

RunOptions ParseCommandLine(const std::vector<std::string>& arguments) {
  // Split whole once: the words past the limit are only named in a warning.
  std::vector<std::string> words = SplitWords(PrepareCommandTail(JoinArguments(arguments)), SIZE_MAX);
  std::vector<std::string> pastLimit;
  if (words.size() > kWordLimit) {
    // Copied before resize drops them.
    pastLimit.assign(words.begin() + kWordLimit, words.end());
    words.resize(kWordLimit);
  }
  RunOptions options = ClassifyWords(words);
  options.wordsPastLimit = std::move(pastLimit);
  return options;
}

}  // namespace vexlor::builder
