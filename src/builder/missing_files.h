// Tells the run which record files were read as empty because they do not
// exist, so it can warn; every call goes on to the file system underneath.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dos/file_system.h"

namespace vexlor::builder {

class MissingFileWatch : public dos::FileSystem {
 public:
  MissingFileWatch(dos::FileSystem& inner, std::function<void(const std::string& dosPath)> onMissing)
      : inner_(inner), onMissing_(std::move(onMissing)) {}

  std::unique_ptr<dos::InputFile> OpenShared(const std::string& dosPath) override {
    auto file = inner_.OpenShared(dosPath);
    if (file->Missing()) onMissing_(dosPath);
    return file;
  }
  std::unique_ptr<dos::InputFile> OpenText(const std::string& dosPath) override { return inner_.OpenText(dosPath); }
  std::unique_ptr<dos::OutputFile> OpenForWrite(const std::string& dosPath) override {
    return inner_.OpenForWrite(dosPath);
  }
  std::unique_ptr<dos::OutputFile> CreateReplacement(const std::string& dosPath) override {
    return inner_.CreateReplacement(dosPath);
  }
  bool IsRegularFile(const std::string& dosPath) override { return inner_.IsRegularFile(dosPath); }
  bool IsDirectory(const std::string& dosPath) override { return inner_.IsDirectory(dosPath); }
  std::string HostPathOf(const std::string& dosPath) override { return inner_.HostPathOf(dosPath); }

 private:
  dos::FileSystem& inner_;
  std::function<void(const std::string&)> onMissing_;
};

}  // namespace vexlor::builder
