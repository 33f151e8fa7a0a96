// The configuration editor: the record being edited, its saved copy and the
// handlers of the Vexcfg form's events.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "dos/file_system.h"
#include "forms/form.h"

namespace vexlor::editor {

// How long Save and --set wait for another program changing the same file.
constexpr std::chrono::milliseconds kChangeLockWait{10000};

// What a file held when this editor last read or wrote it, to tell at Save
// whether another program changed it meanwhile.
struct FileSeen {
  std::string hostPath;  // empty: not known (the file could not be read)
  bool exists = false;
  int64_t size = 0;
  std::string head;  // its first bytes, at most 64 KiB
  bool operator==(const FileSeen&) const = default;
};

// The file `name` as it is now; not known when it cannot be read.
FileSeen SeeFile(dos::FileSystem& fs, const std::string& name);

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
  // Last read from a file (at start-up or by Open) or saved: a directory
  // left as it was read is saved as it was, whatever bytes it holds.
  config::ConfigRecord lastRead;
  FileSeen seen;  // the file last read or saved, as it was then
  std::chrono::milliseconds lockWait = kChangeLockWait;
  forms::Form form;
};

// The configuration file name from the command tail: leading blanks removed,
// a to z in capitals, "VEXLOR.CFG" when nothing is left.
std::string ConfigFileName(std::string_view commandTail);

// Handler of the form being loaded: lists, file name, then the record from
// the file, an imported legacy file or the defaults.
void StartUp(Editor& editor);
// Puts the record into the controls; a directory box gets its field less
// the trailing blanks (0x20), which storing pads back.
void ShowRecord(Editor& editor);
// Compares every field but the signature.
bool RecordsDiffer(const config::ConfigRecord& a, const config::ConfigRecord& b);

// The form's defaults: every directory C:\QUAREL, colours Default, options
// No, in the controls and the record (not its signature).
void ProposeDefaults(Editor& editor);

// Reads a record, or imports the seven legacy lines, into the record and the
// form as Open does, the signature then 2. Returns why the file is neither,
// "" when it was read; raises DosError when it cannot be read. Nothing
// changes unless it was read.
std::string ReadConfigInto(Editor& editor, const std::string& name);

// Why the record cannot be saved: a directory changed since it was read
// that holds a byte the builder refuses in a path; "" when none does.
std::string RefusedDirectory(const Editor& editor);

// Writes the record to the file named in the form, under the file's change
// lock. When another program changed that file since it was read or saved
// here, nothing is written and a box says so: Save again writes over it.
void Save(Editor& editor);
void Open(Editor& editor);
void Quit(Editor& editor);

}  // namespace vexlor::editor
