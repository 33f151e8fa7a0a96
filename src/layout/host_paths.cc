/*
 * Builds the host's file paths from three configured directories, by text alone and without
 * looking at the disk. Each field loses its trailing blanks before fixed names are joined to it.
 */
#include "layout/host_paths.h"

#include "dos/text_field.h"

namespace vexlor::layout {
namespace {

bool EndsWithBackslash(const std::string& text) { return !text.empty() && text.back() == '\\'; }

// An empty directory does not end in a backslash, so it gives a path from the root: "" and
// "DISPLAY" make "\DISPLAY".
std::string JoinDos(const std::string& dir, const std::string& name) {
  return EndsWithBackslash(dir) ? dir + name : dir + "\\" + name;
}

std::string Trimmed(const config::TextField& field) {
  return std::string(dos::TrimTrailingBlanks(std::string_view(field.data(), field.size())));
}

}  // namespace

HostPaths DeriveHostPaths(const config::ConfigRecord& record) {
  HostPaths p;
  p.mainDirectory = Trimmed(record.mainDirectory);
  p.nodeDirectory = Trimmed(record.nodeDirectory);
  p.configuredDisplayDirectory = Trimmed(record.displayDirectory);

  p.conferenceDataPath = JoinDos(p.mainDirectory, "MWORK\\MCONF.DAT");
  p.fileAreaDataPath = JoinDos(p.mainDirectory, "MWORK\\FAREA.DAT");
  p.userSupplementalPath = JoinDos(p.mainDirectory, "MWORK\\USERS.SUP");
  p.nodeInformationPath = JoinDos(p.nodeDirectory, "QUAREL.SYS");

  std::string display = p.configuredDisplayDirectory;
  // Exact, case-sensitive containment: "display" does not count.
  if (display.find("DISPLAY") == std::string::npos) display = JoinDos(display, "DISPLAY");
  // Takes off one backslash at most: "C:\DISPLAY\\" becomes "C:\DISPLAY\".
  if (EndsWithBackslash(display)) display.pop_back();
  p.displayDirectory = display;
  return p;
}

}  // namespace vexlor::layout
