/*
 * Wraps another file system and makes chosen operations fail, for trying out error handling. Opens
 * and the two existence checks pass through BeforeOpen, which logs the path, runs due actions and
 * may raise. The files handed out keep a reference to the file system and ask Fire again on reads,
 * writes and commits, so it must outlive them. Skip counts are shared by all files whose path
 * matches.
 */
#include "dos/faulty_file_system.h"

#include <algorithm>

#include "dos/error.h"

namespace vexlor::dos {
namespace {

bool Matches(const std::string& pattern, const std::string& path) {
  // Needed for an empty path too: std::search would return begin, which equals end there, and
  // report no match.
  if (pattern.empty()) return true;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  auto it = std::search(path.begin(), path.end(), pattern.begin(), pattern.end(),
                        [&](char a, char b) { return fold(a) == fold(b); });
  return it != path.end();
}

class FaultyInput : public InputFile {
 public:
  FaultyInput(FaultyFileSystem& fs, std::string path, std::unique_ptr<InputFile> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}
  size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
    if (const Fault* f = fs_.Fire(FaultOp::kRead, path_)) Raise(f->code, "injected read fault: " + path_);
    return inner_->ReadAt(offset, buffer, size);
  }
  int64_t Size() override {
    // Asking for the size counts as a read, so it uses up a skip of a read fault just as ReadAt
    // does.
    if (const Fault* f = fs_.Fire(FaultOp::kRead, path_)) Raise(f->code, "injected read fault: " + path_);
    return inner_->Size();
  }
  bool Missing() const override { return inner_->Missing(); }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
  std::unique_ptr<InputFile> inner_;
};

class FaultyOutput : public OutputFile {
 public:
  FaultyOutput(FaultyFileSystem& fs, std::string path, std::unique_ptr<OutputFile> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}
  void Write(std::string_view bytes) override {
    // Once a fault has fired it is kept, and later writes no longer use up skips. Its byte limit
    // counts from the start of the file: with afterBytes 10 and 8 bytes written, a 5-byte write
    // passes on 2 bytes and then raises, while a 2-byte write still fits.
    if (!pending_) pending_ = fs_.Fire(FaultOp::kWrite, path_);
    if (pending_) {
      int64_t room = std::max<int64_t>(0, pending_->afterBytes - written_);
      if (static_cast<int64_t>(bytes.size()) > room) {
        inner_->Write(bytes.substr(0, static_cast<size_t>(room)));
        Raise(pending_->code, "injected write fault: " + path_);
      }
    }
    inner_->Write(bytes);
    written_ += static_cast<int64_t>(bytes.size());
  }
  void Commit() override {
    // Raised before the inner Commit, so a replacement has not yet been renamed over its target.
    if (const Fault* f = fs_.Fire(FaultOp::kCommit, path_)) Raise(f->code, "injected fault: " + path_);
    inner_->Commit();
  }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
  std::unique_ptr<OutputFile> inner_;
  // Points at the file system's own fault entry, which must stay in place while this file is in
  // use.
  const Fault* pending_ = nullptr;
  int64_t written_ = 0;
};

}  // namespace

void FaultyFileSystem::OnOpen(std::string pathContains, int nth, std::function<void()> action) {
  actions_.push_back({std::move(pathContains), nth, std::move(action)});
}

const Fault* FaultyFileSystem::Fire(FaultOp op, const std::string& dosPath) {
  for (Fault& f : faults_) {
    if (f.op != op || !Matches(f.pathContains, dosPath)) continue;
    // A skipped fault lets the search go on, so one call can count down several faults. With skip
    // 2, two matches pass and the third fires; the entry is not removed, so later matches fire as
    // well.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    return &f;
  }
  return nullptr;
}

void FaultyFileSystem::BeforeOpen(const std::string& dosPath) {
  opened_.push_back(dosPath);
  for (OpenAction& a : actions_) {
    // The action runs once, at the nth matching open: from 3 the count goes 2, 1, 0. The test for
    // > 0 keeps it from running again, and an nth of 0 never runs. It comes before the fault check
    // and the inner open, so that open meets whatever the action changed.
    if (Matches(a.pathContains, dosPath) && a.remaining > 0 && --a.remaining == 0) a.action();
  }
  if (const Fault* f = Fire(FaultOp::kOpen, dosPath)) Raise(f->code, "injected open fault: " + dosPath);
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenText(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyInput>(*this, dosPath, inner_.OpenText(dosPath));
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenShared(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyInput>(*this, dosPath, inner_.OpenShared(dosPath));
}

std::unique_ptr<OutputFile> FaultyFileSystem::OpenForWrite(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyOutput>(*this, dosPath, inner_.OpenForWrite(dosPath));
}

std::unique_ptr<OutputFile> FaultyFileSystem::CreateReplacement(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyOutput>(*this, dosPath, inner_.CreateReplacement(dosPath));
}

bool FaultyFileSystem::IsRegularFile(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return inner_.IsRegularFile(dosPath);
}

bool FaultyFileSystem::IsDirectory(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return inner_.IsDirectory(dosPath);
}

std::string FaultyFileSystem::HostPathOf(const std::string& dosPath) { return inner_.HostPathOf(dosPath); }

}  // namespace vexlor::dos
