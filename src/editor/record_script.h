// Records without the form: vexcfg --show and --set read and change a
// configuration file through the form's own controls and handlers, so a
// script gets exactly what the operator would.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "dos/file_system.h"
#include "editor/editor.h"

namespace vexlor::editor {

// One --set KEY=VALUE.
struct FieldSetting {
  std::string key;
  std::string value;
};

// Every key, in the form's screen order, as --show prints them.
std::vector<std::string> FieldKeys();

// The form's lists built, then the file as Open reads it (a record or the
// seven legacy lines), or the form's defaults when there is no such file.
// Returns why it cannot be used, "" when it was loaded; `fromDefaults` tells
// which happened.
std::string LoadForScript(Editor& editor, const std::string& file, bool& fromDefaults);

// "key = value" lines, values as the form shows them (code page 850 shown in
// UTF-8); a value outside its list is shown as its number.
std::string ShowFields(const Editor& editor);

// Gives one field the value, as typing it into its box or choosing it from
// its list would. A directory is refused, besides, where it holds a byte the
// builder refuses in a path (DEL, * ? < > | "), and where its drive letter
// has no separator after it (a value typed unquoted, its backslashes taken
// out by the shell). Returns "KEY: why" when the key or value is refused,
// "" when it was set.
std::string ApplySetting(Editor& editor, const FieldSetting& setting);

// What a command prints and ends with.
struct ScriptResult {
  int status = 0;
  std::string output;  // standard output
  std::string error;   // standard error: one line, "vexcfg: FILE: ..."
};

ScriptResult ShowConfigFile(dos::FileSystem& fs, const std::string& file);
// Applies the settings in order to FILE's record and writes it, signature 2,
// to `output` (FILE when empty), replaced whole, holding the target's change
// lock (waiting at most `lockWait` for it) from the read to the rename. A
// missing FILE gives the form's defaults, but only where FILE is the target.
// On any error nothing is written.
ScriptResult SetConfigFile(dos::FileSystem& fs, const std::string& file,
                           const std::vector<FieldSetting>& settings, const std::string& output,
                           std::chrono::milliseconds lockWait = kChangeLockWait);

}  // namespace vexlor::editor
