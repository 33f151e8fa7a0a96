// The configuration editor: the record being edited, its saved copy and the
// handlers of the Vexcfg form's events.
#pragma once

#include <string>
#include <string_view>

#include "config/config_record.h"
#include "dos/file_system.h"
#include "forms/form.h"

namespace vexlor::editor {

struct Editor {
  // Builds the form and binds every handler to this editor, which therefore
  // stays where it is.
  Editor(dos::FileSystem& fs, std::string commandTail);
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  dos::FileSystem& fs;
  std::string commandTail;  // the program's arguments as one text
  config::ConfigRecord record;
  config::ConfigRecord saved;  // last loaded at start-up or saved; zeros before
  forms::Form form;
};

// The configuration file name from the command tail: leading blanks removed,
// a to z in capitals, "VEXLOR.CFG" when nothing is left.
std::string ConfigFileName(std::string_view commandTail);

// Handler of the form being loaded: lists, file name, then the record from
// the file, an imported legacy file or the defaults.
void StartUp(Editor& editor);
void ShowRecord(Editor& editor);
// Compares every field but the signature.
bool RecordsDiffer(const config::ConfigRecord& a, const config::ConfigRecord& b);

void Save(Editor& editor);
void Open(Editor& editor);
void Quit(Editor& editor);

}  // namespace vexlor::editor
