// Tells the run which record files were read as empty because they do not
// exist, so it can warn; every call goes on to the file system underneath.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dos/forwarding_file_system.h"

namespace vexlor::builder {

class MissingFileWatch : public dos::ForwardingFileSystem {
 public:
  MissingFileWatch(dos::FileSystem& inner, std::function<void(const std::string& dosPath)> onMissing)
      : ForwardingFileSystem(inner), onMissing_(std::move(onMissing)) {}

  std::unique_ptr<dos::InputFile> OpenShared(const std::string& dosPath) override {
    auto file = inner().OpenShared(dosPath);
    if (file->Missing()) onMissing_(dosPath);
    return file;
  }

 private:
  std::function<void(const std::string&)> onMissing_;
};

}  // namespace vexlor::builder
