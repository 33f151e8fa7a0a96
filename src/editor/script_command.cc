#include "editor/script_command.h"

namespace vexlor::editor {
namespace {

bool IsOption(const std::string& arg, const std::string& name) {
  return arg == name || arg.rfind(name + "=", 0) == 0;
}

}  // namespace

bool IsScriptCommand(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--show" || IsOption(arg, "--set") || IsOption(arg, "--output")) return true;
  }
  return false;
}

std::string ParseScriptCommand(const std::vector<std::string>& args, ScriptCommand& command) {
  command = ScriptCommand{};
  std::vector<std::string> files;
  bool haveOutput = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--show") {
      command.show = true;
      continue;
    }
    bool isSet = IsOption(arg, "--set");
    if (!isSet && !IsOption(arg, "--output")) return "unknown option '" + arg + "'";
    std::string name = isSet ? "--set" : "--output";
    std::string value;
    if (arg.size() > name.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return name + " needs a value";
    }
    if (isSet) {
      size_t equals = value.find('=');
      if (equals == std::string::npos || equals == 0) {
        return "--set wants KEY=VALUE, not '" + value + "'";
      }
      command.settings.push_back({value.substr(0, equals), value.substr(equals + 1)});
    } else {
      if (haveOutput) return "--output is given twice";
      if (value.empty()) return "--output needs a file name";
      haveOutput = true;
      command.output = value;
    }
  }
  if (command.show && (!command.settings.empty() || haveOutput)) {
    return "--show only prints; it takes no --set or --output";
  }
  if (!command.show && command.settings.empty()) return "--output goes with --set";
  if (files.empty()) return "no configuration file named";
  if (files.size() > 1) return "one configuration file, not '" + files[0] + "' and '" + files[1] + "'";
  command.file = files[0];
  return "";
}

}  // namespace vexlor::editor
