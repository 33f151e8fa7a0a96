/*
 * Applies key and value pairs to the form's own controls without a terminal, and turns the
 * controls back into printed lines. Showing loads an Editor from the file and prints it. Setting
 * tries the values on a throwaway Editor, locks the target, loads the file, applies the values
 * again and replaces the target with the encoded record. One table ties the keys to their controls
 * and serves lookup, printing and error texts alike. The lists must be built before a value is
 * matched against them. Refusals come back as strings, empty for success, and end as status 2 with
 * one error line.
 */
#include "editor/record_script.h"

#include <charconv>

#include "config/config_record.h"
#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/quoting_hint.h"
#include "dos/shown_text.h"
#include "editor/editor.h"
#include "editor/key_filters.h"
#include "editor/record_fields.h"
#include "editor/vexcfg_form.h"

namespace vexlor::editor {
namespace {

using forms::ControlAt;

// The longest directory a setting takes.
constexpr size_t kLongestDirectory = 80;

struct FieldKey {
  const char* key;
  const char* control;
  int index;
  // Null for the directories: ShowFields follows it only once the control has proved not to be a
  // text box, so a new list row needs a real field here.
  int16_t config::ConfigRecord::*value;  // a list's field, shown when no item is selected
  const char* example = "";              // a directory's, after its drive letter
};

// In screen order: Clear Screen, at row 17, comes before the sort lists.
constexpr FieldKey kKeys[] = {
    {"main", "Text1", 0, nullptr, "\\QUAREL"},
    {"node", "Text1", 1, nullptr, "\\QUAREL\\NODE1"},
    {"display", "Text1", 2, nullptr, "\\QUAREL\\DISPLAY"},
    {"conf-number", "Combo1", 0, kColourFields[0]},
    {"conf-text", "Combo1", 1, kColourFields[1]},
    {"file-number", "Combo1", 2, kColourFields[2]},
    {"file-text", "Combo1", 3, kColourFields[3]},
    {"clear-screen", kOptionLists[0].list, 0, kOptionLists[0].field},
    {"sort-conferences", kOptionLists[1].list, 0, kOptionLists[1].field},
    {"sort-file-areas", kOptionLists[2].list, 0, kOptionLists[2].field},
};

// Keys match byte for byte here, unlike list values, which are compared without regard to case.
// The pointer is into the constant table and stays valid; null means an unknown key.
const FieldKey* FindKey(const std::string& key) {
  for (const FieldKey& k : kKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

std::string KeyList() {
  std::string list;
  for (const FieldKey& k : kKeys) list += (list.empty() ? "" : ", ") + std::string(k.key);
  return list;
}

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only, whatever the locale; any other byte must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string Hex(unsigned char byte) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

// The box's text for a value, each byte taken as its key filter takes a
// typed key; a byte the box refuses (or takes as Backspace) refuses the value.
std::string DirectoryText(const std::string& value, std::string& reason) {
  // Length is judged before content, so 81 blanks are refused as too long, not as blanks.
  if (value.size() > kLongestDirectory) {
    reason = "a directory has at most " + std::to_string(kLongestDirectory) + " characters, not " +
             std::to_string(value.size());
    return "";
  }
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // Where char is signed, 0x82 would be negative without this, and the message below would call
    // it a control byte.
    auto byte = static_cast<unsigned char>(value[i]);
    int code = byte == 8 ? 0 : DirectoryKeyCode(byte);
    if (code == 0) {
      // The blank is tested first because 32 is also below 128. Positions count from 1: in "C:\A
      // B" the blank has i = 4 and is reported as character 5.
      std::string what = byte == ' '  ? "a blank"
                         : byte < 128 ? "the control byte " + Hex(byte)
                                      : "the byte " + Hex(byte) + " (only 33 to 127 are taken)";
      reason = "a directory cannot hold " + what + " (character " + std::to_string(i + 1) + ")";
      return "";
    }
    // The filter's code is stored, not the byte given, which is how c:\bbs becomes C:\BBS.
    text += static_cast<char>(code);
  }
  // An empty value also ends here with empty text, so callers must test the reason, not the text,
  // to learn of a refusal.
  return text;
}

// The item a value names: a list item in any case, or for a colour list its
// number from 1; -1 when it names none.
int ItemFor(const forms::Control& list, const std::string& value, bool numbered) {
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (SameLetters(value, list.items[i])) return static_cast<int>(i);
  }
  int number = 0;
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, number);
  // The whole value must be digits in range: "17x" stops short of the end, and "18" exceeds a list
  // of 17. "17" gives index 16, which the record stores as 17 again.
  if (numbered && !value.empty() && ec == std::errc() && ptr == end && number >= 1 &&
      number <= static_cast<int>(list.items.size())) {
    return number - 1;
  }
  return -1;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ListChoices(const forms::Control& list, bool numbered) {
  if (numbered) {
    return "a colour's name such as \"Light Cyan\", its number from 1 to " +
           std::to_string(list.items.size()) + ", \"Default\" or \"Random\"";
  }
  std::string choices;
  for (size_t i = 0; i < list.items.size(); ++i) {
    // Three items read "No", "By Conf" or "By Network": nothing before the first, " or " before
    // the last, a comma before those between.
    choices += (i == 0 ? "" : i + 1 == list.items.size() ? " or " : ", ") + Quoted(list.items[i]);
  }
  return choices;
}

// Where a DOS path lies on this host, for messages; empty when it cannot be
// mapped.
std::string HostPath(dos::FileSystem& fs, const std::string& dosPath) {
  try {
    return fs.HostPathOf(dosPath);
  } catch (const dos::DosError&) {
    // This runs while another message is being built; a throw here would replace the error being
    // reported.
    return "";
  }
}

std::string Failure(dos::FileSystem& fs, const std::string& action, const std::string& file,
                    const dos::DosError& e) {
  // The path carried by the exception comes first, since it may differ from the one the file name
  // maps to.
  std::string where = e.hostPath().empty() ? HostPath(fs, file) : e.hostPath();
  return action + (where.empty() ? "" : " " + where) + ": " + dos::DescribeFailure(e);
}

std::string ErrorLine(const std::string& file, const std::string& reason) {
  return "vexcfg: " + file + ": " + reason + "\n";
}

bool IsFile(dos::FileSystem& fs, const std::string& name) {
  try {
    return fs.IsRegularFile(name);
  } catch (const dos::DosError&) {
    return false;
  }
}

std::string NoSuchFile(dos::FileSystem& fs, const std::string& name) {
  std::string where = HostPath(fs, name);
  return "no such file" + (where.empty() ? "" : " (" + where + ")");
}

}  // namespace

std::vector<std::string> FieldKeys() {
  std::vector<std::string> keys;
  for (const FieldKey& k : kKeys) keys.emplace_back(k.key);
  return keys;
}

std::string LoadForScript(Editor& editor, const std::string& file, bool& fromDefaults) {
  // Comes before any reading, so that a loaded value has list items to select.
  BuildLists(editor.form);
  fromDefaults = false;
  try {
    if (!editor.fs.IsRegularFile(file)) {
      // Not a file: nothing there (the defaults), or something else.
      if (!editor.fs.OpenShared(file)->Missing()) return "it is a folder or a device, not a file";
      ProposeDefaults(editor);
      editor.record.signature = config::kSignature;
      // Lets SetConfigFile refuse a missing source when the record goes elsewhere; ShowConfigFile
      // ignores it.
      fromDefaults = true;
      return "";
    }
    return ReadConfigInto(editor, file);
  } catch (const dos::DosError& e) {
    return Failure(editor.fs, "cannot read", file, e);
  }
}

std::string ShowFields(const Editor& editor) {
  std::string lines;
  for (const FieldKey& k : kKeys) {
    const forms::Control& c = ControlAt(editor.form, k.control, k.index);
    std::string shown;
    if (c.kind == forms::ControlKind::kTextBox) {
      shown = dos::Cp850ToUtf8(c.text);
    } else if (c.selected >= 0 && c.selected < static_cast<int>(c.items.size())) {
      shown = c.items[c.selected];
    } else {
      // A colour of 20 selects nothing in a list of 17, so the record's own number is printed
      // instead of a name.
      shown = std::to_string(editor.record.*k.value);
    }
    lines += std::string(k.key) + " = " + shown + "\n";
  }
  return lines;
}

std::string ApplySetting(Editor& editor, const FieldSetting& setting) {
  const FieldKey* key = FindKey(setting.key);
  if (!key) return setting.key + ": no such key (the keys are " + KeyList() + ")";
  forms::Control& c = ControlAt(editor.form, key->control, key->index);
  if (c.kind == forms::ControlKind::kTextBox) {
    std::string reason;
    std::string text = DirectoryText(setting.value, reason);
    if (!reason.empty()) return setting.key + ": " + reason;
    // What the box takes and the builder refuses in a path, in its words.
    std::string bad = dos::BadNameIn(text);
    if (!bad.empty()) return setting.key + ": " + dos::DescribeCode(dos::kBadFileName) + ": " + dos::Shown(bad);
    std::string hint = dos::UnquotedPathHint(text, setting.key + "=", key->example);
    if (!hint.empty()) return setting.key + ": " + text + ": " + hint;
    forms::SetText(c, text);
    // SetConfigFile encodes the record, not the controls, so the handler that runs when the
    // operator leaves the box has to run here too.
    if (c.onFocusLost) c.onFocusLost(c.index);
    return "";
  }
  // Only the colour lists take numbers; "1" for clear-screen is refused.
  bool numbered = std::string(key->control) == "Combo1";
  int item = ItemFor(c, setting.value, numbered);
  if (item < 0) {
    return setting.key + ": " + Quoted(setting.value) + " is not in its list: give " +
           ListChoices(c, numbered);
  }
  forms::SetSelectedIndex(c, item);
  if (c.onSelectionMade) c.onSelectionMade(c.index);
  return "";
}

ScriptResult ShowConfigFile(dos::FileSystem& fs, const std::string& file) {
  Editor editor(fs, "");
  bool fromDefaults = false;
  std::string reason = LoadForScript(editor, file, fromDefaults);
  if (!reason.empty()) return {2, "", ErrorLine(file, reason)};
  return {0, ShowFields(editor), ""};
}

ScriptResult SetConfigFile(dos::FileSystem& fs, const std::string& file,
                           const std::vector<FieldSetting>& settings, const std::string& output,
                           std::chrono::milliseconds lockWait) {
  // The settings first, on the form's defaults: a refused one touches no file.
  {
    // A refusal depends on the setting and the built lists, not on the loaded record, so defaults
    // are enough to find it before any lock is taken.
    Editor trial(fs, "");
    BuildLists(trial.form);
    ProposeDefaults(trial);
    for (const FieldSetting& setting : settings) {
      std::string reason = ApplySetting(trial, setting);
      if (!reason.empty()) return {2, "", ErrorLine(file, reason)};
    }
  }
  const std::string& target = output.empty() ? file : output;
  // A name that lost its backslashes to the shell names no file there.
  for (const std::string* name : {&file, &output}) {
    std::string hint = dos::UnquotedPathHint(*name, "", "\\VEXLOR\\NODE1.CFG");
    // A name that looks unquoted is still accepted when a file of that name exists.
    if (hint.empty() || IsFile(fs, *name)) continue;
    std::string where = HostPath(fs, *name);
    std::string said = name == &file ? NoSuchFile(fs, *name) : "not written" + (where.empty() ? "" : " (" + where + ")");
    return {2, "", ErrorLine(*name, said + "; " + hint)};
  }
  // Read, changed and replaced under the target's lock: a change made by
  // another program meanwhile is in what is read, and stays.
  std::unique_ptr<dos::ChangeLock> lock;
  try {
    // The lock is on the target, not the source, and lasts until this function returns, after the
    // commit.
    lock = fs.LockForChange(target, lockWait);
  } catch (const dos::DosError& e) {
    return {2, "", ErrorLine(target, Failure(fs, "cannot write", target, e))};
  }
  // A new Editor, so nothing the trial set or proposed gets into the file's record.
  Editor editor(fs, "");
  bool fromDefaults = false;
  std::string reason = LoadForScript(editor, file, fromDefaults);
  if (!reason.empty()) return {2, "", ErrorLine(file, reason)};
  // Tests whether an output was given, not whether it differs: naming FILE itself as the output is
  // refused too when FILE is missing.
  if (fromDefaults && !output.empty()) {
    return {2, "",
            ErrorLine(file, NoSuchFile(fs, file) + ", so there is no record to make " + output +
                                " from; check the name (without --output, --set makes a new record from the "
                                "form's defaults)")};
  }
  for (const FieldSetting& setting : settings) {
    reason = ApplySetting(editor, setting);
    if (!reason.empty()) return {2, "", ErrorLine(file, reason)};
  }
  // Set whatever was loaded, so an imported text configuration is written as a record as well.
  editor.record.signature = config::kSignature;
  config::RecordBytes bytes = config::EncodeConfigRecord(editor.record);
  try {
    auto out = fs.CreateReplacement(target);
    out->Write(std::string_view(bytes.data(), bytes.size()));
    // Until this succeeds the target keeps its old content; a failure in any of the three steps is
    // reported as status 2.
    out->Commit();
  } catch (const dos::DosError& e) {
    return {2, "", ErrorLine(target, Failure(fs, "cannot write", target, e))};
  }
  std::string where = HostPath(fs, target);
  std::string said = "wrote " + target + (where.empty() ? "" : " (" + where + ")");
  if (fromDefaults) said += " from the form's defaults: there is no " + file;
  return {0, said + "\n", ""};
}

}  // namespace vexlor::editor
