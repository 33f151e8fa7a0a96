// Start-up, the record behind each control, Save, Open and Quit.
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dos/error.h"
#include "faulty_file_system.h"
#include "editor_fixture.h"

namespace vexlor::editor {
namespace {

using config::ConfigRecord;
using forms::Key;
using testing::DefaultRecord;
using testing::EditorFixture;
using testing::RecordBytes;

// Drives a whole editor over a temporary file tree and a screen kept in memory, then compares the
// form, the record and the bytes of the file. A test queues keys, lets the form handle them, and
// reads the result through the controls, the stored record and the output. Start comes first,
// because it makes the editor that the later steps use, and a file meant for start-up has to be
// written before it. Text in a directory box reaches the record when the focus leaves the box, so
// the order of focus moves and checks matters. The warning at Quit depends on the record differing
// from the saved copy, which start-up from a record and Save update but Open does not.
constexpr const char* kWarning = "Warning - configuration has changed, select save to save";

// Differs from the defaults in every directory, colour and option, so a field that was not loaded
// shows up. Colours count from 1 and list entries from 0: colour 14 selects entry 13, Yellow.
// Options use their value as the entry, so a conference sort of 2 selects "By Network".
ConfigRecord SampleRecord() {
  return vexlor::testing::MakeRecord({.main = "D:\\BBS",
                                      .node = "D:\\BBS\\NODE2",
                                      .display = "D:\\BBS\\GEN",
                                      .colours = {14, 1, 17, 7},
                                      .clearScreen = 1,
                                      .sorts = {2, 1}});
}

class EditorTest : public EditorFixture {
 protected:
  void WriteRecord(const std::string& path, const ConfigRecord& r) {
    tree.Write(path, RecordBytes(r));
  }
  // Sets the text directly, past the key filter, so a test can give a name in small letters or an
  // empty one.
  void SetFileName(const std::string& name) { forms::SetText(control("Text2"), name); }
};

// Only leading blanks go: "c:\cfg\a b " keeps its inner and its last blank. Bytes above 127 stay
// as they are here, whereas the legacy import turns 0x82 into its capital 0x90.
TEST(ConfigFileNameTest, TakesTheCommandTailInCapitals) {
  struct Case {
    const char* tail;
    const char* name;
  };
  const Case cases[] = {
      {"", "VEXLOR.CFG"},
      {"   ", "VEXLOR.CFG"},
      {" my.cfg", "MY.CFG"},
      {"c:\\cfg\\a b ", "C:\\CFG\\A B "},
      {"\x82t\xe9.cfg", "\x82T\xe9.CFG"},  // only a to z change
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigFileName(c.tail), c.name) << c.tail;
}

// The proposed defaults are not a saved copy. That copy still holds zeros, so Quit finds a
// difference although nobody has typed anything.
TEST_F(EditorTest, WithoutAFileProposesTheDefaultsAndWarnsAtQuit) {
  Start();
  EXPECT_EQ(control("Text2").text, "VEXLOR.CFG");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(control("Text1", i).text, "C:\\QUAREL");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(selectedItem("Combo1", i), "Default");
  for (const char* list : {"Combo2", "Combo3", "Combo4"}) EXPECT_EQ(selectedItem(list), "No");
  EXPECT_EQ(RecordBytes(editor->record), RecordBytes(DefaultRecord()));
  EXPECT_FALSE(tree.Exists("VEXLOR.CFG"));

  // The Escape is for the warning box the button opens; it cancels the box, and that ends the
  // program without saving.
  PressButton("Command3", {Key::kEscape});
  EXPECT_EQ(screen.beeps(), 1);
  EXPECT_TRUE(FrameShown(kWarning));
  EXPECT_TRUE(FrameShown(" Save me.. "));
  EXPECT_TRUE(ended());
  EXPECT_EQ(tree.List(), "");
}

// Spells out the layout by hand instead of using the encoder: 2 bytes of signature, 3 x 81 of
// directories, 4 x 2 of colours and 3 x 2 of options make 259.
TEST_F(EditorTest, DefaultRecordBytes) {
  // The length is passed because the second byte is NUL, which would otherwise end the text.
  std::string expected("\x02\x00", 2);
  // The name has 9 bytes, so 72 blanks fill the field to its 81.
  for (int i = 0; i < 3; ++i) expected += "C:\\QUAREL" + std::string(72, ' ');
  for (int i = 0; i < 4; ++i) expected += std::string("\x10\x00", 2);
  expected += std::string(6, '\0');
  Start();
  PressButton("Command1");
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), expected);
}

// A record loaded at start-up is also the saved copy, so Quit has nothing to warn of and needs no
// key for a box.
TEST_F(EditorTest, WithARecordShowsItAndQuitsAtOnce) {
  WriteRecord("vexlor.cfg", SampleRecord());  // found case-blind
  Start();
  EXPECT_EQ(control("Text1", 1).text, "D:\\BBS\\NODE2");
  EXPECT_EQ(selectedItem("Combo1", 0), "Yellow");
  EXPECT_EQ(selectedItem("Combo1", 1), "Blue");
  EXPECT_EQ(selectedItem("Combo1", 2), "Random");
  EXPECT_EQ(selectedItem("Combo1", 3), "White");
  EXPECT_EQ(selectedItem("Combo2"), "Yes");
  EXPECT_EQ(selectedItem("Combo3"), "By Network");
  EXPECT_EQ(selectedItem("Combo4"), "Yes");
  PressButton("Command3");
  EXPECT_TRUE(ended());
  EXPECT_EQ(screen.beeps(), 0);
}

TEST_F(EditorTest, NamedOnTheCommandLineInLowerCaseAfterABlank) {
  WriteRecord("my.cfg", SampleRecord());
  Start(" my.cfg");
  EXPECT_EQ(control("Text2").text, "MY.CFG");
  EXPECT_EQ(selectedItem("Combo1", 0), "Yellow");
}

// Loading must keep values the lists cannot show. Colour 0 would be entry -1, colour 20 lies past
// the last colour 17, and clearScreen 2 is neither No nor Yes.
TEST_F(EditorTest, ValuesOutsideTheListsSelectNothingAndStayInTheRecord) {
  ConfigRecord odd = SampleRecord();
  odd.confNumberColour = 0;
  odd.fileTextColour = 20;
  odd.sortConferences = -1;
  odd.clearScreen = 2;
  WriteRecord("VEXLOR.CFG", odd);
  Start();
  EXPECT_EQ(control("Combo1", 0).selected, -1);
  EXPECT_EQ(control("Combo1", 3).selected, -1);
  EXPECT_EQ(control("Combo3").selected, -1);
  EXPECT_EQ(control("Combo2").selected, -1);
  // A list with nothing selected paints blanks over its width.
  EXPECT_EQ(screen.RowText(10, 27, 17), std::string(17, ' '));
  // Saving without touching the lists must give the odd values back; storing the selection of -1
  // in their place would lose them.
  PressButton("Command1");
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(odd));
}

// Start-up passes over an empty file silently, unlike Open, which reports that the file is empty.
TEST_F(EditorTest, StartUpWithAnEmptyFileGivesTheDefaultsWithoutABox) {
  tree.Write("VEXLOR.CFG", "");
  Start();
  EXPECT_FALSE(FrameShown("File error"));
  EXPECT_EQ(RecordBytes(editor->record), RecordBytes(DefaultRecord()));
}

TEST_F(EditorTest, StartUpWithAnUnusableFileShowsTheBoxThenTheDefaults) {
  tree.Write("VEXLOR.CFG", "not a configuration\r\n");
  // Queued before Start because the box opens while start-up is still running and waits for a key
  // there.
  screen.Press(Key::kEnter);
  Start();
  EXPECT_TRUE(FrameShown(" File error "));
  EXPECT_TRUE(FrameShown("Cannot open VEXLOR.CFG:"));
  EXPECT_EQ(RecordBytes(editor->record), RecordBytes(DefaultRecord()));
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), "not a configuration\r\n");
}

// Each control feeds one field: changing it and saving changes exactly the
// bytes of that field.
TEST_F(EditorTest, EachControlStoresItsFieldAtItsOffset) {
  // `offset` is the field's place in the 259-byte file, and `bytes` is what must stand there after
  // the key, low byte first for numbers.
  struct Case {
    const char* control;
    int index;
    Key key;
    size_t offset;
    std::string bytes;
  };
  // Starting from the defaults, a colour list stands on Default (16): Up gives 15, Home 1 and End
  // 17. Directories begin at 2, 83 and 164, and the typed text lands 9 bytes further on, just
  // after C:\QUAREL.
  const Case cases[] = {
      {"Combo1", 0, Key::kEnd, 245, std::string("\x11\x00", 2)},  // Random: 17
      {"Combo1", 1, Key::kHome, 247, std::string("\x01\x00", 2)},  // Blue: 1
      {"Combo1", 2, Key::kUp, 249, std::string("\x0f\x00", 2)},    // Bright White: 15
      {"Combo1", 3, Key::kEnd, 251, std::string("\x11\x00", 2)},
      {"Combo2", 0, Key::kDown, 253, std::string("\x01\x00", 2)},
      {"Combo3", 0, Key::kEnd, 255, std::string("\x02\x00", 2)},  // By Network
      {"Combo4", 0, Key::kDown, 257, std::string("\x01\x00", 2)},
      {"Text1", 0, Key::kEnd, 2 + 9, "\\X"},
      {"Text1", 1, Key::kEnd, 83 + 9, "\\X"},
      {"Text1", 2, Key::kEnd, 164 + 9, "\\X"},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.control) + "(" + std::to_string(c.index) + ")";
    // Without the removal, the next round would load the record saved by the last one instead of
    // the defaults.
    std::filesystem::remove(tree.Path("VEXLOR.CFG"));
    Start();
    FocusOn(c.control, c.index);
    screen.Press(c.key);
    // Typed in small letters and stored as "\X", since the directory filter makes capitals.
    if (std::string(c.control) == "Text1") screen.Type("\\x");
    Continue();
    PressButton("Command1");
    std::string expected = RecordBytes(DefaultRecord());
    // The replacement is as long as what it replaces, so comparing the whole file also shows that
    // no other field moved or changed.
    expected.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(tree.Read("VEXLOR.CFG"), expected) << label;
  }
}

// A directory box shows its field without the padding: End reaches the end
// of the text, a name typed there is kept, and a box passed through
// unedited gives back the field's bytes, whatever else they hold.
TEST_F(EditorTest, DirectoryBoxesHoldTheirTextWithoutThePadding) {
  ConfigRecord r = SampleRecord();
  config::SetTextField(r.mainDirectory, "C:\\QUAREL\tX ");         // a tab and a blank inside
  config::SetTextField(r.nodeDirectory, "C:\\QUAREL\\NODE1");
  config::SetTextField(r.displayDirectory, std::string(81, 'D'));   // no padding at all
  r.mainDirectory[40] = '\0';                                      // a NUL among the blanks
  WriteRecord("VEXLOR.CFG", r);
  Start();
  // The text is 12 bytes, then 28 blanks up to position 40, then the NUL. Only the blanks after
  // the NUL are padding, so the box holds 41 bytes.
  EXPECT_EQ(control("Text1", 0).text, std::string("C:\\QUAREL\tX ", 12) + std::string(28, ' ') + '\0');
  EXPECT_EQ(control("Text1", 1).text, "C:\\QUAREL\\NODE1");
  EXPECT_EQ(control("Text1", 2).text, std::string(81, 'D'));
  // Through every box without an edit: nothing changed, nothing to warn of.
  for (int i = 0; i < 3; ++i) FocusOn("Text1", i);
  FocusOn("Command1");
  // Leaving a box stores its text, so this holds only if trimming and padding undo each other
  // exactly.
  EXPECT_EQ(RecordBytes(editor->record), RecordBytes(r));

  // C:\QUAREL\NODE1 has 15 bytes; Backspace leaves 14 and the five typed ones make 19, the
  // insertion point checked below.
  FocusOn("Text1", 1);
  screen.Press(Key::kEnd);
  screen.Press(Key::kBackspace);
  screen.Type("2\\sub");
  Continue();
  EXPECT_EQ(control("Text1", 1).insertion, 19u);
  PressButton("Command1");
  config::SetTextField(r.nodeDirectory, "C:\\QUAREL\\NODE2\\SUB");
  // The main directory still holds its tab and NUL and is written back, because it has not changed
  // since it was read.
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(r));
  PressButton("Command3");
  EXPECT_TRUE(ended());
}

// Up and Down take colour 17 to 16 and back, and Backspace removes the typed X. A flag set at any
// edit would fail here; comparing values does not.
TEST_F(EditorTest, ComparisonIsByValueSoChangingBackNeedsNoWarning) {
  WriteRecord("VEXLOR.CFG", SampleRecord());
  Start();
  FocusOn("Combo1", 2);
  screen.Press(Key::kUp);
  screen.Press(Key::kDown);
  FocusOn("Text1", 0);
  screen.Type("X");
  screen.Press(Key::kBackspace);
  Continue();
  PressButton("Command3");
  EXPECT_TRUE(ended());
  EXPECT_EQ(screen.beeps(), 0);
}

TEST(RecordsDifferTest, EveryFieldButTheSignatureCounts) {
  const ConfigRecord base = SampleRecord();
  EXPECT_FALSE(RecordsDiffer(base, base));
  ConfigRecord other = base;
  other.signature = 0;
  EXPECT_FALSE(RecordsDiffer(base, other));
  // Starts at 2 to skip the signature, then flips the lowest bit of one byte at a time up to the
  // last, so padding blanks count as much as visible text.
  for (size_t offset = 2; offset < config::kRecordSize; ++offset) {
    config::RecordBytes bytes = config::EncodeConfigRecord(base);
    bytes[offset] ^= 0x01;
    EXPECT_TRUE(RecordsDiffer(base, config::DecodeConfigRecord(bytes))) << offset;
  }
}

TEST_F(EditorTest, SaveThenQuitEndsWithoutWarning) {
  Start();
  PressButton("Command1");
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(DefaultRecord()));
  PressButton("Command3");
  EXPECT_TRUE(ended());
  EXPECT_EQ(screen.beeps(), 0);
}

TEST_F(EditorTest, SaveAndOpenWithoutANameAskForOne) {
  for (const char* button : {"Command1", "Command2"}) {
    // A new screen for each button, so that no output or key is left over from the round before.
    screen = forms::MemoryScreen();
    Start();
    SetFileName("");
    PressButton(button, {Key::kEnter});
    EXPECT_TRUE(FrameShown(" File name required ")) << button;
    EXPECT_TRUE(FrameShown("Please enter a configuration file name...")) << button;
    EXPECT_EQ(RecordBytes(editor->record), RecordBytes(DefaultRecord())) << button;
    EXPECT_EQ(tree.List(), "") << button;
  }
}

// A failed write must leave the saved copy alone. Were it updated before the write succeeded, Quit
// would end here without a warning and lose the record.
TEST_F(EditorTest, SaveThatCannotWriteShowsTheFileErrorAndKeepsTheWarning) {
  Start();
  SetFileName("NODIR\\X.CFG");
  PressButton("Command1", {Key::kEnter});
  EXPECT_TRUE(FrameShown("Cannot save NODIR\\X.CFG: path not found"));
  PressButton("Command3", {Key::kEscape});
  EXPECT_TRUE(FrameShown(kWarning));
}

// A directory typed with a byte the builder refuses in a path is not saved;
// one read from the file so stays as it was (see the padding test above).
TEST_F(EditorTest, SaveRefusesATypedDirectoryTheBuilderWouldRefuse) {
  // The message wraps inside the box, so its two lines are looked for separately.
  struct Case {
    int box;
    const char* typed;
    const char* words;  // the box's first line
    const char* more;   // and its next
  };
  // Both "*" and "|" lie within 33 to 127, so the key filter lets them into the box; it is Save
  // that has to refuse them.
  const Case cases[] = {
      {1, "*", "Cannot save VEXLOR.CFG: the node directory C:\\QUAREL*: bad file name:",
       "\"QUAREL*\" holds \"*\", which no file name may hold"},
      {2, "\\A|B", "the display directory C:\\QUAREL\\A|B: bad file", "name: \"A|B\" holds \"|\""},
  };
  for (const Case& c : cases) {
    screen = forms::MemoryScreen();
    Start();
    FocusOn("Text1", c.box);
    // End puts the typed bytes after C:\QUAREL, which gives the paths named in the messages.
    screen.Press(Key::kEnd);
    screen.Type(c.typed);
    Continue();
    PressButton("Command1", {Key::kEnter});
    EXPECT_TRUE(FrameShown(" File error ")) << c.typed;
    EXPECT_TRUE(FrameShown(c.words)) << c.typed;
    EXPECT_TRUE(FrameShown(c.more)) << c.typed;
    EXPECT_EQ(tree.List(), "") << c.typed;
  }
}

// Save writes over nothing it has not seen: a file another program changed
// (or made) since it was read here brings a box and stays; Save again
// writes the form's record, as Save always does.
TEST_F(EditorTest, SaveKeepsAChangeMadeByAnotherProgramUntilSavedAgain) {
  ConfigRecord other = SampleRecord();
  other.fileTextColour = 1;
  // The second round has no file at start-up, so the file that appears later must count as a
  // change too.
  for (bool existed : {true, false}) {
    std::filesystem::remove(tree.Path("VEXLOR.CFG"));
    if (existed) WriteRecord("VEXLOR.CFG", SampleRecord());
    screen = forms::MemoryScreen();
    Start();
    FocusOn("Combo1", 0);
    screen.Press(Key::kDown);
    Continue();
    // Copied before the other program writes, to compare with what the second Save puts in the
    // file.
    ConfigRecord formRecord = editor->record;
    WriteRecord("VEXLOR.CFG", other);
    PressButton("Command1", {Key::kEnter});
    EXPECT_TRUE(FrameShown(" File changed ")) << existed;
    EXPECT_TRUE(FrameShown("VEXLOR.CFG was changed by another program after it was read here")) << existed;
    EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(other)) << existed;
    // No key is queued this time, as no box is expected: the user has been told once, and this
    // press overwrites.
    PressButton("Command1");
    EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(formRecord)) << existed;
    PressButton("Command3");
    EXPECT_TRUE(ended()) << existed;
  }
}

// The look at the file and the write are under the file's lock: a change
// another program makes while it holds the lock is seen, not written over.
// Without the lock, Save would look before that change and write over it.
TEST_F(EditorTest, SaveLooksAndWritesUnderTheLock) {
  using namespace std::chrono_literals;
  WriteRecord("VEXLOR.CFG", SampleRecord());
  Start();
  FocusOn("Combo1", 0);
  screen.Press(Key::kDown);
  Continue();
  ConfigRecord other = SampleRecord();
  other.fileTextColour = 1;
  screen.Press(Key::kEnter);  // for the box
  // Plays the other program: it holds the lock while Save starts, so Save has to wait before it
  // looks at the file.
  auto held = fileSystem().LockForChange("VEXLOR.CFG", 1s);
  // Save runs on its own thread because it blocks on the lock. This thread leaves the editor and
  // the screen alone until the join.
  std::thread pressing([&] { Save(*editor); });
  // Gives Save time to reach the lock. It must stay well below the editor's lockWait, or Save
  // would give up before the lock is released.
  std::this_thread::sleep_for(100ms);
  WriteRecord("VEXLOR.CFG", other);
  // Released only after the change is in the file, so the waiting Save must find it.
  held.reset();
  pressing.join();
  EXPECT_TRUE(FrameShown(" File changed "));
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(other));
}

// Open replaces the record but not the saved copy. After it the record is the sample while the
// saved copy is still the default one, so Quit warns although the form shows a file just as it was
// read.
TEST_F(EditorTest, OpenShowsAnotherRecordAndQuitStillComparesWithTheFirst) {
  WriteRecord("VEXLOR.CFG", DefaultRecord());
  WriteRecord("OTHER.CFG", SampleRecord());
  Start();
  SetFileName("c:\\other.cfg");
  PressButton("Command2");
  EXPECT_EQ(selectedItem("Combo3"), "By Network");
  EXPECT_EQ(RecordBytes(editor->record), RecordBytes(SampleRecord()));
  // Enter takes the box's OK, which goes back to the form.
  PressButton("Command3", {Key::kEnter});
  EXPECT_TRUE(FrameShown(kWarning));
  EXPECT_FALSE(ended());
}

TEST_F(EditorTest, OpenImportsALegacyFileAndSaveMakesItARecord) {
  tree.Write("OLD.CFG", "a=c:\\x\r\nb=c:\\y\r\nc=c:\\z\r\n1\r\n2\r\n3\r\n4\r\n");
  Start();
  SetFileName("OLD.CFG");
  PressButton("Command2");
  EXPECT_EQ(control("Text1", 1).text, "C:\\Y");
  EXPECT_EQ(selectedItem("Combo1", 3), "Red");
  // The import itself leaves the signature alone; Open sets it to 2 afterwards.
  EXPECT_EQ(editor->record.signature, 2);
  PressButton("Command1");
  std::string saved = tree.Read("OLD.CFG");
  // The legacy text has only 36 bytes, so the saved file is exactly one record long.
  ASSERT_EQ(saved.size(), 259u);
  EXPECT_EQ(saved.substr(0, 2), std::string("\x02\x00", 2));
}

TEST_F(EditorTest, OpenOfAMissingOrIncompleteFileChangesNothing) {
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no such file
    const char* reason;
  };
  // SHORT.CFG has six lines, one too few. HUGE.CFG has seven, but its last colour, 99999, does not
  // fit in 16 bits, and its three directories must not reach the form either.
  const Case cases[] = {
      {"MISSING.CFG", nullptr, "file not found"},
      {"SHORT.CFG", "a=1\r\nb=2\r\nc=3\r\n4\r\n5\r\n6\r\n", "seven-line"},
      {"EMPTY.CFG", "", "the file is empty"},
      {"HUGE.CFG", "a\nb\nc\n4\n5\n6\n99999\n", "number out of range"},
      {"Q:\\X.CFG", nullptr, "drive unavailable"},
  };
  for (const Case& c : cases) {
    if (c.contents != nullptr) tree.Write(c.name, c.contents);
    screen = forms::MemoryScreen();
    Start();
    forms::SetText(control("Text1", 0), "TYPED");
    FocusOn("Command3");  // the typed text reaches the record
    SetFileName(c.name);
    // Taken after the focus has moved, so it already holds TYPED; a failed Open must keep unsaved
    // edits, not go back to the defaults.
    ConfigRecord before = editor->record;
    PressButton("Command2", {Key::kEnter});
    EXPECT_TRUE(FrameShown(std::string("Cannot open ") + c.name + ": ")) << c.name;
    EXPECT_TRUE(FrameShown(c.reason)) << c.name;
    EXPECT_EQ(RecordBytes(editor->record), RecordBytes(before)) << c.name;
    EXPECT_EQ(control("Text1", 0).text, "TYPED") << c.name;
    EXPECT_EQ(selectedItem("Combo1", 0), "Default") << c.name;
  }
  // Trying to open a missing file must not create it.
  EXPECT_FALSE(tree.Exists("MISSING.CFG"));
}

TEST_F(EditorTest, QuitWarningOkReturnsToTheFormCancelEnds) {
  Start();
  FocusOn("Combo1", 0);
  screen.Press(Key::kDown);
  Continue();
  // The whole screen as text, to check below that closing the box restores what it covered.
  const std::string formBefore = screen.Text();
  PressButton("Command3", {Key::kEnter});
  EXPECT_FALSE(ended());
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Command3"));
  EXPECT_EQ(selectedItem("Combo1", 0), "Random");
  EXPECT_EQ(screen.beeps(), 1);
  EXPECT_EQ(screen.Text(), formBefore);

  // The box starts on OK, so Right moves to Cancel before Enter presses it.
  PressButton("Command3", {Key::kRight, Key::kEnter});  // Cancel
  EXPECT_TRUE(ended());
  EXPECT_EQ(screen.beeps(), 2);
  EXPECT_EQ(tree.List(), "");
}

// The typed Z is still only in the box when the interrupt comes. The field has to be stored before
// the comparison, or the record would equal the saved copy and the program would end without
// asking.
TEST_F(EditorTest, CtrlCActsAsQuitAndSeesATextStillBeingTyped) {
  WriteRecord("VEXLOR.CFG", SampleRecord());
  Start();
  screen.Type("Z");  // into the main directory, which still has the focus
  screen.Send(forms::Input{forms::InputKind::kInterrupt});
  screen.Press(Key::kEscape);
  Continue();
  EXPECT_TRUE(FrameShown(kWarning));
  EXPECT_TRUE(ended());
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), RecordBytes(SampleRecord()));
}

TEST_F(EditorTest, RepaintPutsTheFocusBackOnTheMainDirectory) {
  Start();
  FocusOn("Combo4");
  // A resize makes the form repaint, which moves the focus from the last list back to the first
  // directory.
  screen.Resize(25, 80);
  Continue();
  EXPECT_EQ(editor->form.focus, forms::FindControl(editor->form, "Text1", 0));
}

// A read that fails after the file was found: the box, and the record as it was.
class FailingReadTest : public EditorTest {
 protected:
  // Wraps the fixture's own file system at the first call and returns the same wrapper afterwards.
  // The base version is named in full because a plain call would come back to this override. The
  // fault is tied to BAD.CFG, so start-up with VEXLOR.CFG is not affected.
  dos::FileSystem& fileSystem() override {
    if (!faulty_) {
      faulty_ = std::make_unique<dos::FaultyFileSystem>(EditorFixture::fileSystem());
      faulty_->Add(dos::Fault{dos::FaultOp::kRead, "BAD.CFG", dos::kDiskNotReady});
    }
    return *faulty_;
  }
  std::unique_ptr<dos::FaultyFileSystem> faulty_;
};

TEST_F(FailingReadTest, OpenReportsTheReadFailure) {
  // The contents are a valid record, so the failing read is the only reason Open can have to
  // refuse it.
  WriteRecord("BAD.CFG", SampleRecord());
  Start();
  SetFileName("BAD.CFG");
  PressButton("Command2", {Key::kEnter});
  EXPECT_TRUE(FrameShown("Cannot open BAD.CFG: drive not ready"));
  EXPECT_EQ(RecordBytes(editor->record), RecordBytes(DefaultRecord()));
}

}  // namespace
}  // namespace vexlor::editor
