// --show and --set on real files: the form's rules, whole records written,
// nothing written on an error.
#include "editor/record_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor_fixture.h"

namespace vexlor::editor {
namespace {

using config::ConfigRecord;
using testing::DefaultRecord;
using testing::RecordBytes;

// Runs the two commands as plain function calls on files in the fixture's tree, so the tests can
// compare status, both output texts and the bytes left on disk.
class RecordScriptTest : public testing::EditorFixture {
 protected:
  // By default the source is a name that does not exist and no output is given, which makes a new
  // record from the form's defaults. The lock wait is left at its default; a test that needs a
  // short one calls SetConfigFile itself.
  ScriptResult Set(const std::vector<FieldSetting>& settings, const std::string& file = "NEW.CFG",
                   const std::string& output = "") {
    return SetConfigFile(fileSystem(), file, settings, output);
  }
  ScriptResult Show(const std::string& file) { return ShowConfigFile(fileSystem(), file); }
};

// Colours 0 and 20 are outside the list: they select nothing.
ConfigRecord OddRecord() {
  // A record the form could not have produced: a tab and a NUL in one directory, a byte above 127
  // in another, and list values on both sides of their ranges. Tests use it to see that odd
  // content is shown and survives a change to other fields.
  ConfigRecord r = vexlor::testing::MakeRecord({.main = "D:\\BBS",
                                                .node = "C:\\NODE1\t",
                                                .display = "D:\\SCREENS\x82",
                                                .colours = {11, 17, 0, 20},
                                                .clearScreen = 1,
                                                .sorts = {2, -1}});
  // Index 60 lies in the blank padding after the name. The NUL ends the run of trailing blanks
  // early, so the padding before it counts as text and has to be shown.
  r.nodeDirectory[60] = '\0';
  return r;
}

TEST_F(RecordScriptTest, ShowPrintsEveryFieldInScreenOrderAsTheFormShowsIt) {
  tree.Write("ODD.CFG", RecordBytes(OddRecord()));
  // The name is given in small letters while the file is in capitals, so this also covers finding
  // it in any case.
  ScriptResult shown = Show("odd.cfg");
  EXPECT_EQ(shown.status, 0) << shown.error;
  // The node line holds 8 characters of name, the tab at index 8 shown as a circle, then 52
  // blanks: 51 of padding at indexes 9 to 59 and the NUL at 60. Colour 11 is the list's eleventh
  // item, while 0, 20 and -1 select nothing and appear as numbers.
  EXPECT_EQ(shown.output,
            "main = D:\\BBS\n"
            "node = C:\\NODE1\xE2\x97\x8B" + std::string(52, ' ') + "\n"  // a tab, blanks, a NUL
            "display = D:\\SCREENS\xC3\xA9\n"  // 0x82 shows as e-acute
            "conf-number = Light Cyan\n"
            "conf-text = Random\n"
            "file-number = 0\n"
            "file-text = 20\n"
            "clear-screen = Yes\n"
            "sort-conferences = By Network\n"
            "sort-file-areas = -1\n");
  EXPECT_EQ(shown.error, "");

  // No such file: the form's defaults, and nothing made.
  shown = Show("NONE.CFG");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.output,
            "main = C:\\QUAREL\nnode = C:\\QUAREL\ndisplay = C:\\QUAREL\n"
            "conf-number = Default\nconf-text = Default\nfile-number = Default\n"
            "file-text = Default\nclear-screen = No\nsort-conferences = No\nsort-file-areas = No\n");
  // Showing a missing file must not create it, although the same defaults would be written by a
  // set.
  EXPECT_FALSE(tree.Exists("NONE.CFG"));
}

// Each value as the form's items name it, in any case, lands in its field.
TEST_F(RecordScriptTest, SetStoresEachValueAsTheFormWould) {
  struct Case {
    const char* key;
    std::string value;
    // Where the field starts in the record. After 2 bytes of signature come three directories of
    // 81 bytes, at 2, 83 and 164, then seven 16-bit numbers from 245 to 257, low byte first, 259
    // bytes in all.
    size_t offset;
    std::string bytes;
  };
  // The longest directory accepted. It leaves one blank of padding in its field of 81 bytes.
  const std::string eighty(80, 'Z');
  const Case cases[] = {
      {"main", "c:\\bbs", 2, "C:\\BBS" + std::string(75, ' ')},
      {"node", "c:\\quarel\\node2", 83, "C:\\QUAREL\\NODE2" + std::string(66, ' ')},
      {"display", eighty, 164, eighty + " "},
      {"display", "", 164, std::string(81, ' ')},
      {"conf-number", "light cyan", 245, std::string("\x0b\x00", 2)},
      {"conf-text", "17", 247, std::string("\x11\x00", 2)},
      {"file-number", "1", 249, std::string("\x01\x00", 2)},
      {"file-text", "BRIGHT WHITE", 251, std::string("\x0f\x00", 2)},
      {"conf-number", "random", 245, std::string("\x11\x00", 2)},
      {"clear-screen", "yes", 253, std::string("\x01\x00", 2)},
      {"sort-conferences", "by network", 255, std::string("\x02\x00", 2)},
      {"sort-conferences", "By Conf", 255, std::string("\x01\x00", 2)},
      {"sort-file-areas", "YES", 257, std::string("\x01\x00", 2)},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.key) + "=" + c.value;
    // Each case must start without the file; otherwise the record left by the case before would be
    // loaded and its changed field would spoil the comparison.
    std::filesystem::remove(tree.Path("NEW.CFG"));
    ScriptResult r = Set({{c.key, c.value}});
    ASSERT_EQ(r.status, 0) << label << ": " << r.error;
    std::string expected = RecordBytes(DefaultRecord());
    // The replacement is as long as the bytes it covers, so the comparison also proves that every
    // other field kept its default.
    expected.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(tree.Read("NEW.CFG"), expected) << label;
    EXPECT_NE(r.output.find("wrote NEW.CFG ("), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("from the form's defaults: there is no NEW.CFG"), std::string::npos);
  }
}

// A refused value names its key and why; nothing is written, not even the
// settings before it.
TEST_F(RecordScriptTest, RefusedValuesWriteNothing) {
  struct Case {
    const char* key;
    std::string value;
    // A part of the error line, looked for anywhere in it, so a case may quote only the words that
    // matter.
    const char* reason;
  };
  const Case cases[] = {
      {"node", "C:\\A B", "node: a directory cannot hold a blank (character 5)"},
      {"node", "C:\\A\tB", "node: a directory cannot hold the control byte 0x09"},
      {"node", "C:\\A\bB", "node: a directory cannot hold the control byte 0x08"},
      {"node", "C:\\N\x82", "node: a directory cannot hold the byte 0x82"},
      {"main", std::string(81, 'A'), "main: a directory has at most 80 characters, not 81"},
      {"conf-number", "18", "conf-number: \"18\" is not in its list: give a colour's name"},
      {"conf-number", "0", "is not in its list"},
      {"conf-number", "Pink", "is not in its list"},
      {"file-text", " Red", "is not in its list"},
      {"sort-file-areas", "By Conf", "sort-file-areas: \"By Conf\" is not in its list: give \"No\" or \"Yes\""},
      {"clear-screen", "1", "is not in its list"},
      {"sort-conferences", "Network", "give \"No\", \"By Conf\" or \"By Network\""},
      {"colour", "Red", "colour: no such key (the keys are main, node, display, conf-number,"},
      // What the box takes and the builder refuses in a path, in its words.
      {"node", "C:\\QU\x7F" "AREL",
       "node: bad file name: \"QU\\x7FAREL\" holds a control character, which no file name may hold"},
      {"display", "C:\\A*B", "display: bad file name: \"A*B\" holds \"*\", which no file name may hold"},
      // Typed unquoted, the shell took the backslashes.
      {"node", "C:QUARELNODE3",
       "node: C:QUARELNODE3: no \\ after the drive letter: typed without quotes, the shell takes the "
       "backslashes out of a DOS path; give it in single quotes, as in 'node=C:\\QUAREL\\NODE1'"},
  };
  tree.Write("T.CFG", RecordBytes(OddRecord()));
  for (const Case& c : cases) {
    std::string label = std::string(c.key) + "=" + c.value;
    // A good setting goes first: if settings were written as they were accepted, main would change
    // and the comparison with the old bytes would fail.
    ScriptResult r = Set({{"main", "C:\\X"}, {c.key, c.value}}, "T.CFG");
    EXPECT_EQ(r.status, 2) << label;
    EXPECT_EQ(r.output, "") << label;
    // Position 0 is required: the line has to begin with the program and the file, even though the
    // fault lies in a setting.
    EXPECT_EQ(r.error.rfind("vexcfg: T.CFG: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << label << ": " << r.error;
    // The first line feed must also be the last character, which proves there is exactly one line
    // and that it is ended.
    EXPECT_EQ(r.error.find('\n'), r.error.size() - 1) << "one line: " << r.error;
    EXPECT_EQ(tree.Read("T.CFG"), RecordBytes(OddRecord())) << label;
  }
  // No lock file or half-made replacement may stay beside the record.
  EXPECT_EQ(tree.List(), "T.CFG");
}

// Only the fields set change: directories keep their bytes, values outside
// the lists stay, later settings win.
TEST_F(RecordScriptTest, SetChangesOnlyTheFieldsItNames) {
  tree.Write("ODD.CFG", RecordBytes(OddRecord()));
  // conf-text is given twice; Yellow, item 14, must win over Blue. The directory is typed in small
  // letters and stored in capitals.
  ScriptResult r = Set({{"conf-text", "Blue"}, {"display", "e:\\gfx"}, {"conf-text", "Yellow"}},
                       "ODD.CFG");
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output.find("defaults"), std::string::npos) << r.output;
  // Starting from the odd record keeps the tab, the NUL and the numbers 0, 20 and -1 in the
  // expected bytes, so rewriting the untouched fields from their controls would be noticed.
  ConfigRecord expected = OddRecord();
  expected.confTextColour = 14;
  config::SetTextField(expected.displayDirectory, "E:\\GFX");
  EXPECT_EQ(tree.Read("ODD.CFG"), RecordBytes(expected));
}

TEST_F(RecordScriptTest, LegacyFileIsImportedAndTheRecordReplacesAFileWhole) {
  // Seven lines: three directories, then four colours, where d stands for Default (16) and R for
  // Random (17). The 300 extra characters make the file longer than a record, so any remainder of
  // the old text would show.
  std::string legacy = "a=c:\\x\r\nb=c:\\y\r\nc=c:\\z\r\n14\r\nd\r\nR\r\n7\r\n" + std::string(300, '#');
  tree.Write("OLD.CFG", legacy);
  ScriptResult r = Set({{"node", "C:\\Y\\NODE2"}}, "OLD.CFG", "NODE2.CFG");
  ASSERT_EQ(r.status, 0) << r.error;
  // With an output given, the source is only read.
  EXPECT_EQ(tree.Read("OLD.CFG"), legacy);
  ConfigRecord expected = vexlor::testing::MakeRecord(
      {.main = "C:\\X", .node = "C:\\Y\\NODE2", .display = "C:\\Z", .colours = {14, 16, 17, 7}});
  EXPECT_EQ(tree.Read("NODE2.CFG"), RecordBytes(expected));
  EXPECT_EQ(Show("NODE2.CFG").output.rfind("main = C:\\X\nnode = C:\\Y\\NODE2\n", 0), 0u);

  // Set on the legacy file itself: a record of 259 bytes, the old text gone.
  r = Set({{"clear-screen", "Yes"}}, "OLD.CFG");
  ASSERT_EQ(r.status, 0) << r.error;
  expected.clearScreen = 1;
  // The second set starts again from the legacy text, where node is still C:\Y; NODE2 went only
  // into the other file.
  config::SetTextField(expected.nodeDirectory, "C:\\Y");
  EXPECT_EQ(tree.Read("OLD.CFG"), RecordBytes(expected));
}

TEST_F(RecordScriptTest, UnusableFilesAreErrorsNamingTheFile) {
  tree.Write("TEXT.CFG", "not a configuration\r\n");
  tree.Write("EMPTY.CFG", "");
  tree.MakeDir("FOLDER.CFG");
  struct Case {
    const char* file;
    const char* output;
    const char* error;
  };
  // Both ways to fail are covered: a source that cannot be read, reported under its own name, and
  // a target that cannot be written, reported under the target's. In the last row the source is
  // missing too, but the target's lock is asked for first, so its error is the one given.
  const Case cases[] = {
      {"TEXT.CFG", "", "vexcfg: TEXT.CFG: it is neither a configuration record nor a seven-line"},
      {"EMPTY.CFG", "OUT.CFG", "vexcfg: EMPTY.CFG: the file is empty"},
      {"FOLDER.CFG", "OUT.CFG", "vexcfg: FOLDER.CFG: "},
      {"NODIR\\X.CFG", "OUT.CFG", "vexcfg: NODIR\\X.CFG: cannot read "},
      {"Q:\\X.CFG", "OUT.CFG", "VEXLOR_DRIVE_Q is not set"},
      {"DEFAULTS.CFG", "NODIR\\OUT.CFG", "vexcfg: NODIR\\OUT.CFG: cannot write "},
  };
  for (const Case& c : cases) {
    ScriptResult set = Set({{"main", "C:\\X"}}, c.file, c.output);
    EXPECT_EQ(set.status, 2) << c.file;
    EXPECT_NE(set.error.find(c.error), std::string::npos) << c.file << ": " << set.error;
    EXPECT_EQ(set.output, "") << c.file;
  }
  // OUT.CFG was locked in several cases before the source failed, yet neither it nor a lock file
  // remains.
  EXPECT_EQ(tree.List(), "EMPTY.CFG FOLDER.CFG TEXT.CFG");
  EXPECT_EQ(tree.Read("TEXT.CFG"), "not a configuration\r\n");
  EXPECT_NE(Show("NODIR\\X.CFG").error.find("path not found"), std::string::npos);
}

// A source that does not exist is a mistyped name where the record goes
// elsewhere, and a name that lost its backslashes to the shell names no
// file: refused, nothing written.
TEST_F(RecordScriptTest, ANameThatNamesNoFileIsRefusedWhereItIsNoNewRecord) {
  tree.Write("VEXLOR.CFG", RecordBytes(OddRecord()));
  struct Case {
    const char* file;
    const char* output;
    const char* error;
  };
  // The first row is an ordinary missing source with an output elsewhere. The other two have a
  // drive letter with no separator after it, once as the source and once as the output, and the
  // wording differs: "no such file" against "not written".
  const Case cases[] = {
      {"VEXLOR.CGF", "NODE9.CFG",
       "vexcfg: VEXLOR.CGF: no such file (" /* host path */},
      {"C:VEXLORVEXLOR.CFG", "",
       "vexcfg: C:VEXLORVEXLOR.CFG: no such file ("},
      {"VEXLOR.CFG", "C:VEXLORNODE9.CFG", "vexcfg: C:VEXLORNODE9.CFG: not written ("},
  };
  for (const Case& c : cases) {
    ScriptResult r = Set({{"node", "C:\\QUAREL\\NODE9"}}, c.file, c.output);
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.output, "") << c.file;
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
  EXPECT_NE(Set({{"node", "C:\\QUAREL\\NODE9"}}, "VEXLOR.CGF", "NODE9.CFG")
                .error.find("), so there is no record to make NODE9.CFG from; check the name (without --output, "
                            "--set makes a new record from the form's defaults)\n"),
            std::string::npos);
  // Without an output a missing source would normally start from the defaults; the lost
  // backslashes are what refuse it here.
  EXPECT_NE(Set({{"main", "C:\\X"}}, "C:VEXLORVEXLOR.CFG")
                .error.find("); no \\ after the drive letter: typed without quotes, the shell takes the backslashes "
                            "out of a DOS path; give it in single quotes, as in 'C:\\VEXLOR\\NODE1.CFG'\n"),
            std::string::npos);
  EXPECT_EQ(tree.List(), "VEXLOR.CFG");
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(OddRecord()));
}

// Another program's change made while it holds the record's lock is read by
// a set waiting for the lock, and kept: without the lock, the set would
// read the record before that change and replace it without it.
TEST_F(RecordScriptTest, SetHoldsTheLockFromReadingToReplacing) {
  using namespace std::chrono_literals;
  tree.Write("T.CFG", RecordBytes(DefaultRecord()));
  auto held = fileSystem().LockForChange("T.CFG", 1s);
  ScriptResult red;
  std::thread other([&] { red = Set({{"conf-number", "Red"}}, "T.CFG"); });
  // Gives the thread time to reach the lock and wait there. Should it start later, it still reads
  // after the change below, so a slow machine cannot make the test fail.
  std::this_thread::sleep_for(100ms);
  ConfigRecord blue = DefaultRecord();
  blue.fileTextColour = 1;
  tree.Write("T.CFG", RecordBytes(blue));
  // Releases the lock only after the other change is on disk; the set can then read, apply and
  // replace.
  held.reset();
  // The result is written by the thread, so it may be read only after this.
  other.join();
  ASSERT_EQ(red.status, 0) << red.error;
  // Both changes must be present: file-text 1 from the direct write and conf-number 4, Red, from
  // the set.
  blue.confNumberColour = 4;
  EXPECT_EQ(tree.Read("T.CFG"), RecordBytes(blue));

  // Held for longer than the set waits: nothing written, and why.
  held = fileSystem().LockForChange("T.CFG", 1s);
  // Called directly to pass a wait of 50 ms, which runs out because this test keeps the lock
  // throughout.
  red = SetConfigFile(fileSystem(), "T.CFG", {{"conf-number", "Green"}}, "", 50ms);
  EXPECT_EQ(red.status, 2);
  EXPECT_NE(red.error.find("another program has held its lock "), std::string::npos) << red.error;
  EXPECT_EQ(tree.Read("T.CFG"), RecordBytes(blue));
  held.reset();
  EXPECT_EQ(tree.List(), "T.CFG");
}

#ifndef _WIN32
// The record replaces a link planted at its name; what the link named stays.
TEST_F(RecordScriptTest, SetReplacesALinkInsteadOfWritingThroughIt) {
  tree.Write("ELSEWHERE", "keep me");
  tree.Write("SOURCE.CFG", RecordBytes(DefaultRecord()));
  // The link stands at the output's name and points to a file that is not a record; writing
  // through it would destroy that text.
  std::filesystem::create_symlink(tree.Path("ELSEWHERE"), tree.Path("LINKED.CFG"));
  ScriptResult r = Set({{"main", "C:\\X"}}, "SOURCE.CFG", "LINKED.CFG");
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(tree.Read("ELSEWHERE"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(tree.Path("LINKED.CFG")));
  // The size of a whole record at the link's name shows that a regular file took its place.
  EXPECT_EQ(tree.Read("LINKED.CFG").size(), config::kRecordSize);
}
#endif

}  // namespace
}  // namespace vexlor::editor
