// Importing the seven-line text configuration.
#include "editor/legacy_import.h"

#include <gtest/gtest.h>

#include "dos/error.h"
#include "editor_fixture.h"

namespace vexlor::editor {
namespace {

using testing::EditorFixture;

// Tests the reading of the seven-line text from the inside out: the colour of one line, the
// splitting into lines, then whole imports through start-up, Save and a direct call. Directories
// and colours go from the file into both the form and the record, so the tests look at both. An
// import either takes effect completely or changes nothing.
TEST(LegacyColourTest, LastCharacterOrNumberDecides) {
  struct Case {
    const char* line;
    int colour;
  };
  // The last character is looked at before any number: "Red" ends in d and gives 16, while "Green"
  // has no number and gives 0. Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. Blanks
  // inside a number are skipped, so "1 2" is 12. Only the first "=" separates, so "A=B=5" has the
  // value "B=5", which reads as 0.
  const Case cases[] = {
      {"NumColour=14", 14}, {"TextColour=d", 16}, {"FileNum=", 16},    {"FileText=R", 17},
      {"C=Red", 16},        {"C=Green", 0},       {"C=  9", 9},        {"C=2.5", 2},
      {"C=3.5", 4},         {"C=-0.5", 0},        {"C=1 2", 12},       {"C=&H0C", 12},
      {"C=1e1", 10},        {"C=7x", 7},          {"11", 11},          {"", 0},
      {"C=-3", -3},         {"C=40", 40},         {"A=B=5", 0},        {"C=\t9", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(LegacyColour(c.line), c.colour) << c.line;
}

TEST(LegacyColourTest, NumberBeyondSixteenBitsIsAnError) {
  for (const char* line : {"C=32768", "C=-32769", "C=1E10"}) {
    try {
      LegacyColour(line);
      // Reached only when no error was raised, which would otherwise let the test pass.
      ADD_FAILURE() << line;
    } catch (const dos::DosError& e) {
      EXPECT_EQ(e.code(), dos::kOverflow) << line;
    }
  }
  // The largest value that still fits, just below the first refused one.
  EXPECT_EQ(LegacyColour("C=32767"), 32767);
}

class LegacyImportTest : public EditorFixture {
 protected:
  std::vector<std::string> Lines(const std::string& contents) {
    tree.Write("L.TXT", contents);
    return ReadLegacyLines(fileSystem(), "L.TXT").lines;
  }
};

TEST_F(LegacyImportTest, WorkedExample) {
  // The third line has no "=", so all of it is the value. The colours cover a number, a final d,
  // an empty value and a final R, giving 14, 16, 16 and 17.
  tree.Write("OLD.CFG",
             "Main=c:\\bbs\r\nNode=c:\\bbs\\node1\r\nc:\\bbs\\screens\r\nNumColour=14\r\n"
             "TextColour=d\r\nFileNum=\r\nFileText=R\r\n");
  Start("old.cfg");
  const config::ConfigRecord& r = editor->record;
  EXPECT_EQ(config::FieldText(r.mainDirectory), "C:\\BBS" + std::string(75, ' '));
  EXPECT_EQ(config::FieldText(r.nodeDirectory), "C:\\BBS\\NODE1" + std::string(69, ' '));
  EXPECT_EQ(config::FieldText(r.displayDirectory), "C:\\BBS\\SCREENS" + std::string(67, ' '));
  EXPECT_EQ(control("Text1", 2).text, "C:\\BBS\\SCREENS");
  EXPECT_EQ(r.confNumberColour, 14);
  EXPECT_EQ(r.confTextColour, 16);
  EXPECT_EQ(r.fileNumberColour, 16);
  EXPECT_EQ(r.fileTextColour, 17);
  EXPECT_EQ(selectedItem("Combo1", 0), "Yellow");
  EXPECT_EQ(selectedItem("Combo1", 1), "Default");
  EXPECT_EQ(selectedItem("Combo1", 2), "Default");
  EXPECT_EQ(selectedItem("Combo1", 3), "Random");
  // The old format has no lines for these options, so an import sets them to No.
  for (const char* list : {"Combo2", "Combo3", "Combo4"}) EXPECT_EQ(selectedItem(list), "No");
  EXPECT_EQ(r.clearScreen + r.sortConferences + r.sortFileAreas, 0);
  EXPECT_EQ(r.signature, 2);
  // An import is never the saved copy: Quit warns.
  PressButton("Command3", {forms::Key::kEscape});
  EXPECT_EQ(screen.beeps(), 1);
}

TEST_F(LegacyImportTest, DirectoriesTakeCodePage850CapitalsAndKeepTheirBlanks) {
  // The blanks around the first value belong to it and stay. Bytes 0x82 and 0x87 become the
  // capitals 0x90 and 0x80, which the a-to-z rule for file names would leave alone.
  tree.Write("OLD.CFG", "M= c:\\\x82t\x87 \nN=\nD=" + std::string(90, 'd') + "\n1\n1\n1\n0\n");
  Start("OLD.CFG");
  EXPECT_EQ(control("Text1", 0).text, " C:\\\x90T\x80 ");
  EXPECT_EQ(config::FieldText(editor->record.mainDirectory).substr(0, 8), " C:\\\x90T\x80 ");
  EXPECT_EQ(control("Text1", 1).text, "");
  // The field shows the whole value; the record keeps its first 81 bytes.
  EXPECT_EQ(control("Text1", 2).text, std::string(90, 'D'));
  EXPECT_EQ(config::FieldText(editor->record.displayDirectory), std::string(81, 'D'));
  // Entry -1 selects nothing, yet the record still gets the 0.
  EXPECT_EQ(control("Combo1", 3).selected, -1);  // colour 0
}

TEST_F(LegacyImportTest, LinesEndAtCrLfLoneCrOrLoneLf) {
  const std::vector<std::string> seven = {"a", "b", "", "d", "e", "f", "g"};
  EXPECT_EQ(Lines("a\r\nb\r\n\r\nd\r\ne\r\nf\r\ng\r\n"), seven);
  EXPECT_EQ(Lines("a\rb\r\rd\re\rf\rg\r"), seven);
  EXPECT_EQ(Lines("a\nb\n\nd\ne\nf\ng\n"), seven);
  // After b, CR LF ends the line and the lone LF that follows ends an empty one. The final g
  // counts without a line end.
  EXPECT_EQ(Lines("a\r\nb\r\n\nd\re\nf\r\ng"), seven);  // mixed; last line unended
  EXPECT_EQ(Lines("a\nb\n\nd\ne\nf\ng\nh\ni\n"), seven);  // lines after the seventh unread
  // The line end after f does not begin a seventh, empty line.
  EXPECT_EQ(Lines("a\nb\nc\nd\ne\nf\n").size(), 6u);
  EXPECT_EQ(Lines("a\nb\nc\nd\ne\nf\r\n").size(), 6u);
}

TEST_F(LegacyImportTest, CrLfSplitAcrossReadsIsOneLineEnd) {
  // With 4095 letters the CR is byte 4096, the last of the first read, and its LF opens the
  // second. The CR has to wait for that read; the text is then split again from its start and the
  // two are taken as one line end.
  std::string first(4095, 'x');
  std::vector<std::string> lines = Lines(first + "\r\nb\nc\nd\ne\nf\ng\n");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "b");
}

TEST_F(LegacyImportTest, SavingUnderItsOwnNameKeepsTheTailOfALongerFile) {
  std::string text = "M=c:\\a\r\nN=c:\\b\r\nD=c:\\c\r\nA=1\r\nB=2\r\nC=3\r\nE=4\r\n";
  // Everything past the first 44 bytes is filler on an eighth line, which the import does not
  // read.
  text += std::string(400 - text.size(), '#');
  tree.Write("OLD.CFG", text);
  Start("OLD.CFG");
  PressButton("Command1");
  std::string saved = tree.Read("OLD.CFG");
  ASSERT_EQ(saved.size(), 400u);
  EXPECT_EQ(saved.substr(0, 259), testing::RecordBytes(editor->record));
  // Save writes 259 bytes at the front and does not shorten the file, so the other 141 stay as
  // they were.
  EXPECT_EQ(saved.substr(259), text.substr(259));
  EXPECT_EQ(saved.substr(0, 2), std::string("\x02\x00", 2));
}

TEST_F(LegacyImportTest, ImportThatFailsChangesNothing) {
  Start();
  config::ConfigRecord before = editor->record;
  // The bad number is the third colour. The directories and two good colours before it must not be
  // applied, which is why the import reads all colours first.
  tree.Write("BAD.CFG", "a\nb\nc\n1\n2\n99999\n4\n");
  EXPECT_THROW(ImportLegacyConfig(*editor, "BAD.CFG"), dos::DosError);
  tree.Write("SHORT.CFG", "a\nb\nc\n1\n2\n");
  EXPECT_EQ(ImportLegacyConfig(*editor, "SHORT.CFG"), LegacyImport::kTooFewLines);
  // A large file without its seven lines near the start is no text configuration.
  tree.Write("HUGE.CFG", std::string(1 << 20, 'x') + "\nb\nc\n1\n2\n3\n4\n");
  // The text is one line of a megabyte. Reading stops at 64 KiB without seven lines, so the file
  // counts as having too few, although seven would be found further on.
  EXPECT_EQ(ImportLegacyConfig(*editor, "HUGE.CFG"), LegacyImport::kTooFewLines);
  // Compared once after all three refusals, so a change made by any of them would show.
  EXPECT_EQ(testing::RecordBytes(editor->record), testing::RecordBytes(before));
  EXPECT_EQ(control("Text1", 0).text, "C:\\QUAREL");
}

}  // namespace
}  // namespace vexlor::editor
