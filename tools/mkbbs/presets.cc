#include "mkbbs/presets.h"

namespace vexlor::mkbbs {
namespace {

using Options = std::vector<std::string>;

Options Joined(Options a, const Options& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Preset> MakePresets() {
  // Light boards: made-up names, and a caller (user 3) who may use about a
  // seventh of the entries. The user block holds at most 32767 bytes: 10
  // per conference and 2 per file area.
  const Options light = {"--users", "10", "--caller", "3", "--names", "random", "--seed", "7"};
  // Heavy boards: as their sysop and long-standing callers see them, the
  // caller's level (100) admitting nearly every entry; names in families
  // that share long beginnings, or in the shapes hardest to order.
  const Options heavy = {"--users", "10", "--caller", "3", "--level", "100", "--seed", "7"};
  auto sizes = [](const char* conferences, const char* areas) { return Options{"--conferences", conferences, "--areas", areas}; };
  auto names = [](const char* pattern) { return Options{"--names", pattern}; };

  std::vector<Preset> presets = {
      {"demo", {}},
      {"conferences", Joined(light, sizes("3276", "0"))},
      {"conferences-half", Joined(light, sizes("1638", "0"))},
      {"file-areas", Joined(light, sizes("0", "16383"))},
      {"file-areas-half", Joined(light, sizes("0", "8191"))},
      {"mixed", Joined(light, sizes("1638", "8191"))},
      {"empty", Joined(light, sizes("0", "0"))},
      {"file-areas-5000-users", Joined(Joined(light, sizes("0", "16383")), {"--users", "5000"})},
  };
  // Each heavy board twice: its catalogs written whole, and one record per
  // write(2) as the host writes them ("-records"), which leaves them in the
  // page cache in small pages.
  const std::vector<Preset> heavyBoards = {
      {"conf-families", Joined(sizes("3276", "0"), names("families"))},
      {"areas-families", Joined(sizes("0", "16383"), names("families"))},
      {"mixed-families", Joined(sizes("1638", "8191"), names("families"))},
      {"areas-equal", Joined(sizes("0", "16383"), names("equal"))},
      {"areas-sorted", Joined(sizes("0", "16383"), names("sorted"))},
      {"areas-reverse", Joined(sizes("0", "16383"), names("reverse"))},
      {"areas-shared-prefix", Joined(sizes("0", "16383"), names("shared-prefix"))},
      {"conf-shared-prefix", Joined(sizes("3276", "0"), names("shared-prefix"))},
  };
  for (const Preset& board : heavyBoards) {
    presets.push_back({board.name, Joined(heavy, board.options)});
    presets.push_back({board.name + "-records", Joined(Joined(heavy, board.options), {"--record-writes"})});
  }
  // Half sizes, for how the heavy runs grow.
  for (const Preset& half : std::vector<Preset>{
           {"conf-families-half", Joined(sizes("1638", "0"), names("families"))},
           {"areas-families-half", Joined(sizes("0", "8191"), names("families"))},
           {"areas-shared-prefix-half", Joined(sizes("0", "8191"), names("shared-prefix"))},
           {"areas-equal-half", Joined(sizes("0", "8191"), names("equal"))},
       }) {
    presets.push_back({half.name, Joined(heavy, half.options)});
  }
  return presets;
}

}  // namespace

const std::vector<Preset>& Presets() {
  static const std::vector<Preset> presets = MakePresets();
  return presets;
}

const Preset* FindPreset(const std::string& name) {
  for (const Preset& p : Presets()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace vexlor::mkbbs
