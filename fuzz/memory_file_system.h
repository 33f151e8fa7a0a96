// A file system held in memory, so a target can hand its input to the
// readers that take a path, without touching the disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dos/error.h"
#include "dos/file_system.h"

namespace vexlor::fuzz {

class MemoryFileSystem : public dos::FileSystem {
 public:
  // Files by their DOS path, exactly as the readers are given it.
  std::map<std::string, std::string> files;

  std::unique_ptr<dos::InputFile> OpenText(const std::string& dosPath) override {
    auto it = files.find(dosPath);
    if (it == files.end()) dos::Raise(dos::kFileNotFound, dosPath + ": not found");
    return std::make_unique<File>(it->second);
  }
  // A missing file reads as empty and is not added, as on the host.
  std::unique_ptr<dos::InputFile> OpenShared(const std::string& dosPath) override {
    static const std::string kNothing;
    auto it = files.find(dosPath);
    if (it == files.end()) return std::make_unique<File>(kNothing, true);
    return std::make_unique<File>(it->second);
  }
  std::unique_ptr<dos::OutputFile> OpenForWrite(const std::string& dosPath) override {
    return std::make_unique<Output>(files[dosPath], false);
  }
  std::unique_ptr<dos::OutputFile> CreateReplacement(const std::string& dosPath) override {
    return std::make_unique<Output>(files[dosPath], true);
  }
  bool IsRegularFile(const std::string& dosPath) override { return files.count(dosPath) != 0; }
  bool IsDirectory(const std::string&) override { return false; }
  std::string HostPathOf(const std::string& dosPath) override { return dosPath; }
  // One target in one process: nobody else changes these files.
  std::unique_ptr<dos::ChangeLock> LockForChange(const std::string&, std::chrono::milliseconds) override {
    return std::make_unique<dos::ChangeLock>();
  }

 private:
  class File : public dos::InputFile {
   public:
    explicit File(const std::string& bytes, bool missing = false) : bytes_(bytes), missing_(missing) {}
    size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
      if (size == 0) return 0;
      std::memset(buffer, 0, size);
      if (offset < 0 || static_cast<uint64_t>(offset) >= bytes_.size()) return 0;
      size_t got = std::min(size, bytes_.size() - static_cast<size_t>(offset));
      std::memcpy(buffer, bytes_.data() + offset, got);
      return got;
    }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
    bool Missing() const override { return missing_; }

   private:
    const std::string& bytes_;
    bool missing_;
  };

  class Output : public dos::OutputFile {
   public:
    Output(std::string& target, bool replace) : target_(target), replace_(replace) {}
    void Write(std::string_view bytes) override {
      WriteAt(position_, bytes);
      position_ += static_cast<int64_t>(bytes.size());
    }
    // From several threads for a replacement, as the real one; leaves where
    // Write goes on as it was.
    bool WritesAtPositions() const override { return replace_; }
    void WriteAt(int64_t offset, std::string_view bytes) override {
      std::lock_guard lock(mutex_);
      auto at = static_cast<size_t>(offset);
      if (written_.size() < at + bytes.size()) written_.resize(at + bytes.size());
      written_.replace(at, bytes.size(), bytes);
    }
    void Commit() override {
      if (replace_ || written_.size() >= target_.size()) {
        target_ = written_;
      } else {
        target_.replace(0, written_.size(), written_);
      }
    }

   private:
    std::string& target_;
    bool replace_;
    std::mutex mutex_;
    std::string written_;
    int64_t position_ = 0;  // where Write goes on
  };
};

}  // namespace vexlor::fuzz
