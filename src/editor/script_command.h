// The command line of vexcfg's record commands: --show FILE, and
// --set KEY=VALUE... [--output OUT] FILE.
#pragma once

#include <string>
#include <vector>

#include "editor/record_script.h"

namespace vexlor::editor {

struct ScriptCommand {
  bool show = false;
  std::vector<FieldSetting> settings;  // in the order given
  std::string output;                  // empty: FILE itself
  std::string file;
};

// Whether the arguments ask for a record command rather than the form: one
// of them is --show, --set or --output (alone or with "=VALUE").
bool IsScriptCommand(const std::vector<std::string>& args);

// Parses a record command; returns what is wrong with it, "" when it parsed.
// "--" ends the options.
std::string ParseScriptCommand(const std::vector<std::string>& args, ScriptCommand& command);

}  // namespace vexlor::editor
