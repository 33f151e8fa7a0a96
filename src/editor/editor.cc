/*
 * Connects a configuration form to the record it edits: loading fills the record and shows it, the
 * controls' handlers write the operator's changes back, and Save writes the record to the file
 * named in Text2. Three states are kept beside the record: `saved`, which Quit compares with it,
 * `lastRead`, which tells Save which directories were changed, and `seen`, the file as it looked
 * when last read or written. Save uses `seen`, under a lock, to notice that another program
 * changed the file. File errors are caught here and shown in a box, so the form stays usable.
 */
#include "editor/editor.h"

#include <algorithm>

#include "dos/error.h"
#include "dos/shown_text.h"
#include "dos/text_field.h"
#include "editor/key_filters.h"
#include "editor/legacy_import.h"
#include "editor/record_fields.h"
#include "editor/vexcfg_form.h"
#include "forms/message_box.h"

namespace vexlor::editor {
namespace {

using forms::ControlAt;

constexpr const char* kDefaultFileName = "VEXLOR.CFG";
constexpr const char* kDefaultDirectory = "C:\\QUAREL";
// List items count from 0 and the record's colours from 1, hence the 1 taken off.
constexpr int kDefaultColourItem = config::kColourDefault - 1;
// How much of a file Save compares with what it was: a record is 259 bytes,
// a legacy file a few lines.
constexpr int64_t kSeenBytes = 64 * 1024;
constexpr const char* kDirectoryNames[kDirectoryFieldCount] = {"main directory", "node directory",
                                                                "display directory"};

std::string FileNameInForm(const Editor& editor) { return ControlAt(editor.form, "Text2").text; }

// The empty-name box of Save and Open; true when there is a name.
bool HaveFileName(Editor& editor, const std::string& name) {
  if (!name.empty()) return true;
  forms::ShowMessageBox(editor.form, "Please enter a configuration file name...",
                        "File name required", forms::BoxButtons::kOk);
  return false;
}

// Copies every directory box, not just the one being left, so one call brings all these fields in
// line with the form.
void StoreDirectories(Editor& editor) {
  for (int i = 0; i < kDirectoryFieldCount; ++i) {
    config::SetTextField(editor.record.*kDirectoryFields[i],
                         ControlAt(editor.form, "Text1", i).text);
  }
}

// The "File error" box: the file and why it could not be used.
void ShowFileError(Editor& editor, const std::string& action, const std::string& fileName,
                   const std::string& reason) {
  forms::ShowMessageBox(editor.form, "Cannot " + action + " " + fileName + ": " + reason,
                        "File error", forms::BoxButtons::kOk);
}

// Meant for failed imports only: any result but kEmptyFile gets the second wording, kImported too.
std::string NotAConfiguration(LegacyImport result) {
  return result == LegacyImport::kEmptyFile
             ? "the file is empty"
             : "it is neither a configuration record nor a seven-line text configuration";
}

// Loads the file named at start-up; false when the defaults are wanted.
bool LoadAtStartUp(Editor& editor, const std::string& name) {
  try {
    config::ConfigRecord read = config::ReadConfigRecord(editor.fs, name);
    // The signature decides how the file is taken: with it the record is used whole, without it
    // the same file is read again as a legacy text.
    if (read.signature == config::kSignature) {
      editor.record = read;
      ShowRecord(editor);
      // From here on Quit warns only if an edited field differs from what was loaded.
      editor.saved = editor.record;
      editor.lastRead = editor.record;
      return true;
    }
    LegacyImport result = ImportLegacyConfig(editor, name);
    if (result == LegacyImport::kImported) {
      editor.lastRead = editor.record;
      return true;
    }
    // An empty file (older builders left one where there was none) gives
    // the defaults without a box.
    if (result != LegacyImport::kEmptyFile) {
      ShowFileError(editor, "open", name, NotAConfiguration(result));
    }
  } catch (const dos::DosError& e) {
    // After the box this falls through to false, so the caller goes on with the defaults.
    ShowFileError(editor, "open", name, dos::DescribeCode(e.code()));
  }
  return false;
}

bool FileExists(Editor& editor, const std::string& name) {
  try {
    return editor.fs.IsRegularFile(name);
  } catch (const dos::DosError&) {
    return false;  // a name that cannot be mapped names no file
  }
}

// Most handlers hold a reference to `editor`, so it must stay at the same address for as long as
// its form can call them.
void BindHandlers(Editor& editor) {
  forms::Form& form = editor.form;
  form.onLoaded = [&editor] { StartUp(editor); };
  form.onRepainted = [&editor] { forms::SetFocus(editor.form, "Text1", 0); };
  for (int i = 0; i < kDirectoryFieldCount; ++i) {
    forms::Control& box = ControlAt(form, "Text1", i);
    box.onKeyTyped = [&editor](int index, int& code) {
      // Enter goes from one directory box to the next, and from the last to the first colour list.
      // The code still passes through the filter below afterwards.
      if (code == kEnterCode) {
        if (index + 1 < kDirectoryFieldCount) {
          forms::SetFocus(editor.form, "Text1", index + 1);
        } else {
          forms::SetFocus(editor.form, "Combo1", 0);
        }
      }
      code = DirectoryKeyCode(code);
    };
    // Typed text reaches the record only here, when a box loses the focus. Save writes the record
    // and does not read these boxes itself.
    box.onFocusLost = [&editor](int) { StoreDirectories(editor); };
  }
  ControlAt(form, "Text2").onKeyTyped = [](int, int& code) { code = FileNameKeyCode(code); };
  auto discardKey = [](int, int& code) { code = 0; };
  for (int i = 0; i < kColourListCount; ++i) {
    forms::Control& list = ControlAt(form, "Combo1", i);
    list.onKeyTyped = discardKey;
    list.onSelectionMade = [&editor](int index) {
      // Item 0 is colour 1, so selecting item 6 stores 7; ShowRecord takes the 1 off again.
      editor.record.*kColourFields[index] =
          static_cast<int16_t>(ControlAt(editor.form, "Combo1", index).selected + 1);
    };
  }
  for (const OptionList& option : kOptionLists) {
    forms::Control& list = ControlAt(form, option.list);
    list.onKeyTyped = discardKey;
    // `option` is captured by value, so each handler keeps its own copy of the list name and
    // field. These lists store the item number as it is, with no 1 added.
    list.onSelectionMade = [&editor, option](int) {
      editor.record.*option.field =
          static_cast<int16_t>(ControlAt(editor.form, option.list).selected);
    };
  }
  ControlAt(form, "Command1").onPressed = [&editor](int) { Save(editor); };
  ControlAt(form, "Command2").onPressed = [&editor](int) { Open(editor); };
  ControlAt(form, "Command3").onPressed = [&editor](int) { Quit(editor); };
  form.interruptButton = forms::FindControl(form, "Command3");
}

}  // namespace

Editor::Editor(dos::FileSystem& fileSystem, std::string tail)
    : fs(fileSystem), commandTail(std::move(tail)), form(MakeVexcfgForm()) {
  // Only the handlers are set here; the record is filled by StartUp, once the form reports that it
  // is loaded.
  BindHandlers(*this);
}

// Sets the controls and the record to the same defaults. `saved` and `lastRead` are left alone,
// since nothing was read or written.
void ProposeDefaults(Editor& editor) {
  for (int i = 0; i < kDirectoryFieldCount; ++i) {
    forms::SetText(ControlAt(editor.form, "Text1", i), kDefaultDirectory);
  }
  for (int i = 0; i < kColourListCount; ++i) {
    forms::SetSelectedIndex(ControlAt(editor.form, "Combo1", i), kDefaultColourItem);
  }
  for (const OptionList& option : kOptionLists) {
    forms::SetSelectedIndex(ControlAt(editor.form, option.list), 0);
  }
  // Must follow the loop that fills the boxes, because it takes the directories from them.
  StoreDirectories(editor);
  for (auto field : kColourFields) editor.record.*field = config::kColourDefault;
  for (const OptionList& option : kOptionLists) editor.record.*option.field = 0;
}

// Drops leading spaces only and raises ASCII letters: "  my.cfg" gives "MY.CFG". A tail that is
// empty or all spaces gives the default name.
std::string ConfigFileName(std::string_view commandTail) {
  size_t start = commandTail.find_first_not_of(' ');
  std::string name(start == std::string_view::npos ? "" : commandTail.substr(start));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name.empty() ? kDefaultFileName : name;
}

// Takes the look at a file that Save compares later. A missing file is a valid look, with a host
// path but `exists` unset, so a file created afterwards counts as a change.
FileSeen SeeFile(dos::FileSystem& fs, const std::string& name) {
  FileSeen seen;
  try {
    std::string hostPath = fs.HostPathOf(name);
    auto file = fs.OpenShared(name);
    if (!file->Missing()) {
      seen.exists = true;
      seen.size = file->Size();
      seen.head.resize(static_cast<size_t>(std::min(seen.size, kSeenBytes)));
      // The buffer is first sized for at most 64 KiB, then cut to the bytes really read, so a
      // short read leaves no filler to compare.
      seen.head.resize(file->ReadAt(0, seen.head.data(), seen.head.size()));
    }
    seen.hostPath = hostPath;
  } catch (const dos::DosError&) {
    // A fresh value, because `seen` may be half filled by now. Its empty host path tells Save that
    // there is nothing to compare with.
    return FileSeen{};
  }
  return seen;
}

// The lists must be built before anything is selected in them, and the name must be in Text2
// because Save and Open take it from there.
void StartUp(Editor& editor) {
  BuildLists(editor.form);
  std::string name = ConfigFileName(editor.commandTail);
  forms::SetText(ControlAt(editor.form, "Text2"), name);
  // Seen before it is read: a change in between shows at Save.
  editor.seen = SeeFile(editor.fs, name);
  // A name that is no regular file gives the defaults without a box; a file that fails to load
  // goes the same way after LoadAtStartUp has had its say.
  if (!FileExists(editor, name) || !LoadAtStartUp(editor, name)) ProposeDefaults(editor);
  // Covers all three ways here, a record read, imported or made from defaults, so that a later
  // Save writes one that is recognised by its signature.
  editor.record.signature = config::kSignature;
}

void ShowRecord(Editor& editor) {
  // A box holds its field without the padding, so End stops at the text and
  // storing pads it back to the same bytes.
  for (int i = 0; i < kDirectoryFieldCount; ++i) {
    const config::TextField& field = editor.record.*kDirectoryFields[i];
    forms::SetText(ControlAt(editor.form, "Text1", i),
                   std::string(dos::TrimTrailingBlanks(std::string_view(field.data(), field.size()))));
  }
  // Values outside a list select nothing and stay in the record.
  for (int i = 0; i < kColourListCount; ++i) {
    // Colour 1 selects item 0; a stored 0 becomes -1, which is outside the list.
    forms::SetSelectedIndex(ControlAt(editor.form, "Combo1", i),
                            editor.record.*kColourFields[i] - 1);
  }
  for (const OptionList& option : kOptionLists) {
    forms::SetSelectedIndex(ControlAt(editor.form, option.list), editor.record.*option.field);
  }
}

// Compares just the fields the form edits; the signature is left out, so a difference there alone
// raises no warning at Quit.
bool RecordsDiffer(const config::ConfigRecord& a, const config::ConfigRecord& b) {
  for (auto field : kDirectoryFields) {
    if (a.*field != b.*field) return true;
  }
  for (auto field : kColourFields) {
    if (a.*field != b.*field) return true;
  }
  for (const OptionList& option : kOptionLists) {
    if (a.*option.field != b.*option.field) return true;
  }
  return false;
}

std::string RefusedDirectory(const Editor& editor) {
  for (int i = 0; i < kDirectoryFieldCount; ++i) {
    const config::TextField& field = editor.record.*kDirectoryFields[i];
    // A directory unchanged since the last read or save is not checked, so a file that already
    // holds an odd name can still be saved after other edits.
    if (field == editor.lastRead.*kDirectoryFields[i]) continue;
    std::string text(dos::TrimTrailingBlanks(std::string_view(field.data(), field.size())));
    std::string bad = dos::BadNameIn(text);
    if (!bad.empty()) {
      return "the " + std::string(kDirectoryNames[i]) + " " + dos::Shown(text) + ": " +
             dos::DescribeCode(dos::kBadFileName) + ": " + dos::Shown(bad);
    }
  }
  return "";
}

void Save(Editor& editor) {
  std::string name = FileNameInForm(editor);
  if (!HaveFileName(editor, name)) return;
  std::string refused = RefusedDirectory(editor);
  if (!refused.empty()) {
    ShowFileError(editor, "save", name, refused);
    return;
  }
  bool changedMeanwhile = false;
  {
    // Declared inside the block so that it is released at the end of it, before the "File changed"
    // box waits for the operator.
    std::unique_ptr<dos::ChangeLock> lock;
    try {
      lock = editor.fs.LockForChange(name, editor.lockWait);
    } catch (const dos::DosError& e) {
      ShowFileError(editor, "save", name, dos::DescribeFailure(e));
      return;
    }
    // Under the lock, nobody changes the file between this look and the write.
    FileSeen now = SeeFile(editor.fs, name);
    // Compared only when both looks are at the same host file. Saving under another name therefore
    // writes without this question, as does a first look that failed.
    changedMeanwhile = !editor.seen.hostPath.empty() && editor.seen.hostPath == now.hostPath && !(editor.seen == now);
    if (changedMeanwhile) {
      editor.seen = now;  // told of it, the operator may save over it
    } else {
      try {
        config::WriteConfigRecord(editor.fs, name, editor.record);
      } catch (const dos::DosError& e) {
        // Released before the box, so other programs need not wait until the operator answers.
        lock.reset();
        ShowFileError(editor, "save", name, dos::DescribeCode(e.code()));
        return;
      }
      // Looked at again while still locked; otherwise the next Save would take this write for
      // another program's change.
      editor.seen = SeeFile(editor.fs, name);
    }
  }
  if (changedMeanwhile) {
    forms::ShowMessageBox(editor.form,
                          name + " was changed by another program after it was read here, and nothing was "
                                 "saved. Save again to write this record over it, or Open to read it as it is now.",
                          "File changed", forms::BoxButtons::kOk);
    return;
  }
  // Reached only after a completed write. Each refusal or failure returns earlier and leaves
  // `saved` as it was, so Quit still warns.
  editor.saved = editor.record;
  editor.lastRead = editor.record;
}

// Returns an empty string when the configuration was taken, else the reason for the box. A
// DosError from reading is left to Open, which catches it.
std::string ReadConfigInto(Editor& editor, const std::string& name) {
  config::ConfigRecord read = config::ReadConfigRecord(editor.fs, name);
  if (read.signature == config::kSignature) {
    editor.record = read;
    ShowRecord(editor);
    editor.lastRead = editor.record;
    return "";
  }
  LegacyImport result = ImportLegacyConfig(editor, name);
  if (result != LegacyImport::kImported) return NotAConfiguration(result);
  editor.record.signature = config::kSignature;
  editor.lastRead = editor.record;
  return "";
}

void Open(Editor& editor) {
  std::string name = FileNameInForm(editor);
  if (!HaveFileName(editor, name)) return;
  std::string reason;
  // Looked at before reading, as in StartUp, so a change made in between shows at Save.
  FileSeen seen = SeeFile(editor.fs, name);
  try {
    // Checked first so a mistyped name leaves no empty file behind.
    reason = editor.fs.IsRegularFile(name) ? ReadConfigInto(editor, name)
                                           : dos::DescribeCode(dos::kFileNotFound);
  } catch (const dos::DosError& e) {
    reason = dos::DescribeCode(e.code());
  }
  if (!reason.empty()) {
    ShowFileError(editor, "open", name, reason);
    return;
  }
  // Kept only after a successful read; a failed Open leaves the earlier look for Save to compare
  // with.
  editor.seen = seen;
}

void Quit(Editor& editor) {
  if (RecordsDiffer(editor.record, editor.saved)) {
    forms::Beep(editor.form);
    int answer = forms::ShowMessageBox(
        editor.form, "Warning - configuration has changed, select save to save ", "Save me..",
        forms::BoxButtons::kOkCancel);
    // OK does not save: it only returns to the form, where the operator can press Save. Cancel
    // goes on to end the form and drops the changes.
    if (answer == forms::kAnswerOk) return;
  }
  forms::EndForm(editor.form);
}

}  // namespace vexlor::editor
