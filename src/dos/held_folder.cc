// What a file system that holds no folders open does with a folder asked
// for: its files are replaced by their paths.
#include "dos/error.h"
#include "dos/file_system.h"

namespace vexlor::dos {
namespace {

class FolderByPath : public HeldFolder {
 public:
  explicit FolderByPath(FileSystem& fs) : fs_(fs) {}
  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    return fs_.CreateReplacement(dosPath);
  }

 private:
  FileSystem& fs_;
};

}  // namespace

std::unique_ptr<HeldFolder> FileSystem::OpenFolder(const std::string&, FolderLink) {
  return std::make_unique<FolderByPath>(*this);
}

std::unique_ptr<HeldFolder> FileSystem::AdoptFolder(long long handed, const std::string& dosPath) {
  RaiseAt(kBadFileNameOrNumber, "no folder can be handed down as " + std::to_string(handed) + " here", dosPath, "");
}

}  // namespace vexlor::dos
