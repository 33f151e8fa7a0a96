#include "temp_tree.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <set>

#include <stdlib.h>

namespace vexlor::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "vexlor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
  return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void TempTree::Write(std::string_view relative, std::string_view bytes) const {
  fs::path p = Path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempTree::MakeDir(std::string_view relative) const { fs::create_directories(Path(relative)); }

std::string TempTree::Read(std::string_view relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path(relative));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempTree::Exists(std::string_view relative) const { return fs::exists(Path(relative)); }

std::string TempTree::List(std::string_view relative) const {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Path(relative))) names.insert(e.path().filename().string());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace vexlor::testing
