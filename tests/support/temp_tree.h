// A temporary folder for a test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const;
  // Writes `bytes` to a file, creating the folders on the way.
  void Write(std::string_view relative, std::string_view bytes) const;
  void MakeDir(std::string_view relative) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Names in a folder, sorted.
  std::string List(std::string_view relative = "") const;

 private:
  std::string root_;
};

}  // namespace vexlor::testing
