// A file system that answers for every file whether it maps in large
// pages, as a test chooses, so that a run reads its catalogs the way the
// test picks rather than the way the page cache happens to hold them.
#pragma once

#include <memory>
#include <string>

#include "dos/forwarding_file_system.h"

namespace vexlor::testing {

class PagesAsSaid : public dos::ForwardingFileSystem {
 public:
  PagesAsSaid(dos::FileSystem& inner, bool largePages) : ForwardingFileSystem(inner), largePages_(largePages) {}

  std::unique_ptr<dos::InputFile> OpenShared(const std::string& dosPath) override {
    return std::make_unique<File>(inner().OpenShared(dosPath), largePages_);
  }

 private:
  struct File : dos::ForwardingInputFile {
    File(std::unique_ptr<dos::InputFile> inner, bool large) : ForwardingInputFile(std::move(inner)), large(large) {}
    bool MapsInLargePages(int64_t, size_t) override { return large; }
    bool large;
  };
  bool largePages_;
};

}  // namespace vexlor::testing
