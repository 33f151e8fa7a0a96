/*
 * Checks the wording of the rules, the JSON and text outputs, and the refusal of a menu that
 * contradicts its decisions. Entries are built with the real DecideAccess, so the expected words
 * depend on the access rules as well as on the formatting. The two output tests share one sample
 * caller and search for fragments, so a change elsewhere in the layout leaves them passing.
 */
#include "builder/explain.h"

#include <gtest/gtest.h>

#include "dos/error.h"

namespace vexlor::builder {
namespace {

// The flag goes in twice, once to make the decision and once to be kept beside it, because
// RuleWords and the JSON print it.
ExplainedEntry Entry(int16_t number, std::string name, int16_t level, uint16_t restricted, uint16_t flag,
                     double callerLevel) {
  return {number, std::move(name), level, restricted, {DecideAccess(level, restricted, flag, callerLevel), flag}};
}

TEST(Explain, RuleWordsForEveryRule) {
  struct Case {
    int16_t level;
    uint16_t restricted, flag;
    double caller;
    const char* words;
  } cases[] = {
      {10, 0, 0, 20, "level 10, at most the caller's 20"},
      {30, 0, 1, 20, "level 30, above the caller's 20"},
      {11, 0, 0, 10.5, "level 11, above the caller's 10.5"},
      {5, 2, 0, 20, "not restricted (value 2); level 5, at most the caller's 20"},
      {5, 1, 0, 20, "restricted, and the caller's flag 0 denies it"},
      {5, 1, 1, 20, "restricted, granted by the caller's flag 1"},
      {100, 1, 1, 20, "restricted above the caller's level, granted by the caller's flag 1"},
      {5, 1, 2, 20, "restricted, flag 2 leaves it to the level: 5, at most the caller's 20"},
      {30, 1, 7, 20, "restricted, flag 7 leaves it to the level: 30, above the caller's 20"},
  };
  for (const Case& c : cases) {
    // The number 1 and the empty name are fillers: RuleWords reads neither.
    EXPECT_EQ(RuleWords(Entry(1, "", c.level, c.restricted, c.flag, c.caller), c.caller), c.words);
  }
}

// The block runs from byte 60 to 90, exactly the end of the file, so no note on missing flags
// appears. Record 2 is listed before record 1 to tell menu positions from record numbers, and the
// file areas keep their default of not built.
CallerExplanation OneOfEach() {
  CallerExplanation x;
  x.userNumber = 3;
  x.callerLevel = 20;
  x.levelText = "20";
  x.nodeFile = "C:\\BBS\\NODE1\\QUAREL.SYS";
  x.usersFile = "C:\\BBS\\MWORK\\USERS.SUP";
  x.usersFileSize = 90;
  x.blockStart = 60;
  x.blockSize = 30;
  x.sortConferences = 1;
  x.conferences.built = true;
  x.conferences.menuPath = "C:\\BBS\\DISPLAY\\MSG20.BBS";
  x.conferences.total = 3;
  // A code page 850 letter, a control byte, a quotation mark and a backslash.
  x.conferences.listed = {Entry(2, "Caf\x82 \"A\\B\"", 10, 0, 0, 20), Entry(1, "Tab\there", 5, 1, 1, 20)};
  x.conferences.leftOut = {Entry(3, "Sysops", 50, 0, 0, 20)};
  return x;
}

TEST(Explain, JsonEscapesHostBytesAsUtf8) {
  std::string json = FormatExplanationJson(OneOfEach());
  // The literal is split because a raw string would keep \xC3\xA9 as eight characters; the
  // ordinary piece between supplies the two UTF-8 bytes.
  EXPECT_NE(json.find(R"({"number": 2, "name": "Caf)" "\xC3\xA9" R"( \"A\\B\"", "listed": true, "menuPosition": 1,)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("name": "Tab\u0009here", "listed": true, "menuPosition": 2,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"number": 3, "name": "Sysops", "listed": false, "menuPosition": null, "level": 50,)"
                      R"( "restricted": 0, "flag": 0, "rule": "level", "levelAdmits": false,)"
                      R"( "why": "level 50, above the caller's 20"})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("fileAreas": {"built": false})"), std::string::npos) << json;
}

TEST(Explain, TextShowsBytesOrUtf8AndStaysInItsLines) {
  CallerExplanation x = OneOfEach();
  std::string bytes = FormatExplanation(x, false);
  EXPECT_NE(bytes.find("\n      2  Caf\x82 \"A\\B\"\n         level 10, at most the caller's 20\n"), std::string::npos)
      << bytes;
  // The doubled backslash looks for the four characters \x09 in the output, not for a tab.
  EXPECT_NE(bytes.find("\n      1  Tab\\x09here\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("File-area menu: not built"), std::string::npos);
  std::string terminal = FormatExplanation(x, true);
  EXPECT_NE(terminal.find("\n      2  Caf\xC3\xA9 \"A\\B\"\n"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\t'), std::string::npos);  // a control byte shows as its glyph

  // The caller's block past the end of the file, and a level text that is
  // not the number it reads as.
  x.blockStart = 90;
  // callerLevel stays 20, so only the leading blank makes the text differ and brings out the "read
  // as" form.
  x.levelText = " 20";
  std::string past = FormatExplanation(x, false);
  EXPECT_NE(past.find("What user 3 at level \" 20\" (read as 20) sees\n"), std::string::npos) << past;
  EXPECT_NE(past.find("past the end of the file (90 bytes): every flag reads as 0"), std::string::npos) << past;
}

TEST(Explain, RefusesAMenuThatDisagreesWithTheDecisions) {
  std::vector<FileAreaEntry> asRead(2);
  asRead[0].recordNumber = 1;
  asRead[1].recordNumber = 2;
  // For a caller at level 0, the entry of level 0 is listed and the one of level 5 is left out;
  // the calls below agree with this or break it.
  std::vector<EntryDecision> decisions = {{DecideAccess(0, 0, 0, 0), 0}, {DecideAccess(5, 0, 0, 0), 0}};
  MenuExplanation m = ExplainMenu(asRead, decisions, {asRead[0]});
  ASSERT_EQ(m.listed.size(), 1u);
  // ASSERT stops the test here if the list is empty, since the next line indexes its first
  // element.
  ASSERT_EQ(m.leftOut.size(), 1u);
  EXPECT_EQ(m.leftOut[0].recordNumber, 2);
  // This call fails while the listed entries are walked; the one after it has none to walk and
  // fails in the later pass over the catalog.
  EXPECT_THROW(ExplainMenu(asRead, decisions, {asRead[1]}), dos::DosError);  // lists one left out
  EXPECT_THROW(ExplainMenu(asRead, decisions, {}), dos::DosError);           // leaves out one listed
}

}  // namespace
}  // namespace vexlor::builder
