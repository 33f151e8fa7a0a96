// Runs the editor on the in-memory screen in a temporary folder that is the
// current directory and drive C:, so file names work as the operator types
// them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/config_record.h"
#include "config_records.h"
#include "dos/file_system.h"
#include "editor/editor.h"
#include "forms/memory_screen.h"
#include "temp_tree.h"

namespace vexlor::editor::testing {

class EditorFixture : public ::testing::Test {
 protected:
  EditorFixture()
      : fs_(dos::MakeHostFileSystem([this](const std::string& name) {
          return name == "VEXLOR_DRIVE_C" ? tree.root() : std::string();
        })),
        previousDirectory_(std::filesystem::current_path()) {
    std::filesystem::current_path(tree.root());
  }
  ~EditorFixture() override { std::filesystem::current_path(previousDirectory_); }

  // Creates the editor and shows its form; input scripted before answers
  // boxes shown at start-up.
  void Start(const std::string& commandTail = "") {
    editor = std::make_unique<Editor>(fileSystem(), commandTail);
    forms::LoadForm(editor->form, screen);
  }
  // Handles the scripted input until it is used up or the editor ends.
  void Continue() {
    while (!screen.scriptDone() && !ended()) forms::HandleInput(editor->form, screen.ReadInput());
  }
  bool ended() const { return editor->form.ended; }

  virtual dos::FileSystem& fileSystem() { return *fs_; }
  forms::Control& control(const std::string& name, int index = 0) {
    return forms::ControlAt(editor->form, name, index);
  }
  std::string selectedItem(const std::string& name, int index = 0) {
    const forms::Control& list = control(name, index);
    return list.selected < 0 ? "" : list.items[list.selected];
  }
  bool FrameShown(const std::string& text) const {
    for (const std::string& frame : screen.frames()) {
      if (frame.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void FocusOn(const std::string& name, int index = 0) {
    forms::SetFocus(editor->form, name, index);
  }
  // Clicks a button; `answers` then answer the boxes it shows.
  void PressButton(const std::string& name, std::initializer_list<forms::Key> answers = {}) {
    screen.Click(control(name).row + 2, control(name).col + 3);
    for (forms::Key key : answers) screen.Press(key);
    Continue();
  }

  vexlor::testing::TempTree tree;
  forms::MemoryScreen screen;
  std::unique_ptr<Editor> editor;

 private:
  std::unique_ptr<dos::FileSystem> fs_;
  std::filesystem::path previousDirectory_;
};

// The record the editor proposes when there is no file.
inline config::ConfigRecord DefaultRecord() { return vexlor::testing::MakeRecord(); }

inline std::string RecordBytes(const config::ConfigRecord& record) {
  config::RecordBytes bytes = config::EncodeConfigRecord(record);
  return std::string(bytes.data(), bytes.size());
}

}  // namespace vexlor::editor::testing
