// Bases for the file systems and files that wrap another one: every call
// goes on to the one below, so a wrapper overrides only what it changes
// and no operation is lost on the way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dos/file_system.h"

namespace vexlor::dos {

// Overriding one method here does not affect its siblings: each forwards straight to the wrapped
// file system. A wrapper that must see every kind of open has to override each of them.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<InputFile> OpenText(const std::string& dosPath) override { return inner_.OpenText(dosPath); }
  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override { return inner_.OpenShared(dosPath); }
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    return inner_.OpenForWrite(dosPath);
  }
  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    return inner_.CreateReplacement(dosPath);
  }
  bool IsRegularFile(const std::string& dosPath) override { return inner_.IsRegularFile(dosPath); }
  bool IsDirectory(const std::string& dosPath) override { return inner_.IsDirectory(dosPath); }
  std::string HostPathOf(const std::string& dosPath) override { return inner_.HostPathOf(dosPath); }
  std::unique_ptr<ChangeLock> LockForChange(const std::string& dosPath, std::chrono::milliseconds wait) override {
    return inner_.LockForChange(dosPath, wait);
  }

 protected:
  FileSystem& inner() { return inner_; }

 private:
  // Held by reference and not owned: the wrapped file system must outlive this one.
  FileSystem& inner_;
};

class ForwardingInputFile : public InputFile {
 public:
  explicit ForwardingInputFile(std::unique_ptr<InputFile> inner) : inner_(std::move(inner)) {}

  size_t ReadAt(int64_t offset, char* buffer, size_t size) override { return inner_->ReadAt(offset, buffer, size); }
  // Forwarded whole, where the inherited version would loop over this object's ReadAt. This keeps
  // a faster inner version in use, but a wrapper that overrides only ReadAt does not see these
  // reads and must override both.
  void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) override {
    inner_->ReadRecords(offset, stride, count, size, buffer);
  }
  // Without this the base's answer, false, would hide an inner file that does map in large pages.
  bool MapsInLargePages(int64_t offset, size_t bytes) override { return inner_->MapsInLargePages(offset, bytes); }
  int64_t Size() override { return inner_->Size(); }
  bool Missing() const override { return inner_->Missing(); }

 protected:
  InputFile& inner() { return *inner_; }

 private:
  // Must not be null, as the calls use it unchecked. Destroying the wrapper closes the inner file.
  std::unique_ptr<InputFile> inner_;
};

class ForwardingOutputFile : public OutputFile {
 public:
  explicit ForwardingOutputFile(std::unique_ptr<OutputFile> inner) : inner_(std::move(inner)) {}

  void Write(std::string_view bytes) override { inner_->Write(bytes); }
  // The answer is the inner file's, so a subclass whose own WriteAt keeps unguarded state must
  // override this too, or callers may enter it from several threads.
  bool WritesAtPositions() const override { return inner_->WritesAtPositions(); }
  // Does not pass through Write: a subclass that counts or changes bytes must handle both.
  void WriteAt(int64_t offset, std::string_view bytes) override { inner_->WriteAt(offset, bytes); }
  void Commit() override { inner_->Commit(); }

 protected:
  OutputFile& inner() { return *inner_; }

 private:
  // Owned here, so a replacement not committed is discarded when the wrapper is destroyed.
  std::unique_ptr<OutputFile> inner_;
};

}  // namespace vexlor::dos
