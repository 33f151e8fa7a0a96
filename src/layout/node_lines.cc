/*
 * Gathers the splitter's bytes into strings, one for each line.
 */
#include "layout/node_lines.h"

namespace vexlor::layout {
namespace {

struct CollectLines {
  std::vector<std::string> lines{std::string()};
  void Byte(int, char c) { lines.back() += c; }
  void LineEnd(int) { lines.emplace_back(); }
};

}  // namespace

std::vector<std::string> SplitNodeLines(std::string_view data, int limit) {
  CollectLines sink;
  LineSplitter splitter(limit, sink);
  splitter.Feed(data);
  // Each LineEnd opens another string, so one too many is there at the end; the count from Finish
  // cuts it off.
  sink.lines.resize(static_cast<size_t>(splitter.Finish()));
  return std::move(sink.lines);
}

}  // namespace vexlor::layout
