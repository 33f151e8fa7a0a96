// The builder's command line: prepare the tail, split it into at most three
// words, classify the words.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/command_line.h"
#include "fuzz_check.h"

using namespace vexlor;
using vexlor::fuzz::EndsWith;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

// Properties that hold for any prepared tail: it never grows, and it has no leading space,
// lower-case ASCII letter, CR or NUL. A leading tab is allowed.
void CheckPrepared(std::string_view raw, const std::string& tail) {
  FUZZ_CHECK(tail.size() <= raw.size());
  FUZZ_CHECK(tail.empty() || tail[0] != ' ');
  for (char c : tail) {
    FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    FUZZ_CHECK(c != '\r' && c != '\0');
  }
  // Preparing a prepared tail again must change nothing.
  FUZZ_CHECK(builder::PrepareCommandTail(tail) == tail);
}

// Checks the words against the tail without a second splitter. For "A B C D" and a limit of 3, the
// words A, B and C join to "ABC", which must begin the blank-free "ABCD".
void CheckSplit(const std::string& tail, const std::vector<std::string>& words, size_t limit) {
  FUZZ_CHECK(words.size() <= limit);
  std::string joined;
  for (const std::string& word : words) {
    FUZZ_CHECK(!word.empty());
    for (char c : word) FUZZ_CHECK(!IsBlank(c));
    joined += word;
  }
  // The words are the tail's non-blank bytes in order; all of them while the
  // limit is not reached.
  std::string bare = WithoutBlanks(tail);
  FUZZ_CHECK(bare.compare(0, joined.size(), joined) == 0);
  // Fewer words than the limit means the tail ran out, so no byte may be left over.
  if (words.size() < limit) FUZZ_CHECK(joined == bare);
  // A larger limit only adds words after these.
  std::vector<std::string> more = builder::SplitWords(tail, limit + 2);
  // The size has to be checked first: the std::equal below reads words.size() elements from the
  // longer list without checking its end.
  FUZZ_CHECK(more.size() >= words.size());
  FUZZ_CHECK(std::equal(words.begin(), words.end(), more.begin()));
}

// Works out the expected options separately. Words are matched by their endings and the last match
// wins: C, F, MY.CFG gives config MY.CFG, mode F and no debug. Without a match, the config name
// stays at its lower-case default and the mode stays empty.
void CheckClassified(const std::vector<std::string>& words, const builder::RunOptions& options) {
  std::string config = "vexlor.cfg";
  std::string mode;
  bool debug = false;
  for (const std::string& word : words) {
    if (EndsWith(word, "CFG")) config = word;
    if (EndsWith(word, "DEBUG")) debug = true;
  }
  for (const std::string& word : words) {
    if (!EndsWith(word, "CFG") && (EndsWith(word, "C") || EndsWith(word, "F"))) mode = word;
  }
  FUZZ_CHECK(options.configFileName == config);
  FUZZ_CHECK(options.configFileName == "vexlor.cfg" || EndsWith(options.configFileName, "CFG"));
  FUZZ_CHECK(options.modeWord == mode);
  if (!options.modeWord.empty()) {
    FUZZ_CHECK(EndsWith(options.modeWord, "C") || EndsWith(options.modeWord, "F"));
    FUZZ_CHECK(!EndsWith(options.modeWord, "CFG"));
  }
  FUZZ_CHECK(options.debug == debug);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw = fuzz::Bytes(data, size);
  std::string tail = builder::PrepareCommandTail(raw);
  CheckPrepared(raw, tail);

  std::vector<std::string> words = builder::SplitWords(tail, builder::kWordLimit);
  CheckSplit(tail, words, builder::kWordLimit);
  CheckClassified(words, builder::ClassifyWords(words));

  // Arguments as the host hands them: joined with blanks, then parsed whole.
  std::vector<std::string> arguments;
  // Byte 1 separates the arguments. The test is <= so that empty input still gives one empty
  // argument, and a separator at the end gives an empty last one. When no separator is left, end
  // is raw.size() and the next start ends the loop.
  for (size_t start = 0; start <= raw.size();) {
    size_t end = std::min(raw.find('\x01', start), raw.size());
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  std::string joined = builder::PrepareCommandTail(builder::JoinArguments(arguments));
  std::vector<std::string> joinedWords = builder::SplitWords(joined, builder::kWordLimit);
  CheckSplit(joined, joinedWords, builder::kWordLimit);
  // ParseCommandLine must agree with the separate steps above. An argument with blanks inside
  // therefore counts as several words.
  builder::RunOptions parsed = builder::ParseCommandLine(arguments);
  CheckClassified(joinedWords, parsed);
  return 0;
}
