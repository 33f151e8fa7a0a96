/*
 * Gives a test its own folder under the system's temporary one and removes it with the object.
 * Paths passed in are relative to that root and go through Path, so an empty one means the root
 * itself. Failed reads and writes throw instead of returning something a test might take for real
 * content.
 */
#include "temp_tree.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <set>

namespace vexlor::testing {

namespace fs = std::filesystem;

// A fresh folder of a random name: create_directory fails on one that
// exists, so two tests never share a tree.
TempTree::TempTree() {
  // Seeded once per process and shared by all trees, so each new tree draws the next number.
  static std::mt19937_64 random{std::random_device{}()};
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("vexlor-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate)) {
      root_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempTree::~TempTree() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
  return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void TempTree::Write(std::string_view relative, std::string_view bytes) const {
  fs::path p = Path(relative);
  // A path directly under the root has the existing root as its parent, and then nothing is
  // created.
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
  // An empty file sets the fail bit on `s`, yet str() still returns the right empty string.
  s << in.rdbuf();
  return s.str();
}

bool TempTree::Exists(std::string_view relative) const { return fs::exists(Path(relative)); }

std::string TempTree::List(std::string_view relative) const {
  // Directory order is unspecified, so the set sorts the names, by byte value: "NODE1" comes
  // before "mwork". Subfolders are named but not entered.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Path(relative))) names.insert(e.path().filename().string());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace vexlor::testing
