/*
 * Puts a wrapper around each file and held folder of a real file system, so that chosen operations
 * fail or set off an action. The opens and tests by path go through BeforeOpen, which logs the
 * path, runs due actions and raises open faults before the real call. The wrapped files then ask
 * Fire, in the file system they came from, whether a read, write or commit fails now. They hold it
 * by reference, so it must outlive them.
 */
#include "faulty_file_system.h"

#include <algorithm>
#include <utility>

#include "dos/ascii.h"
#include "dos/error.h"

namespace vexlor::dos {
namespace {

// Finds the pattern anywhere in the path, so "MENU" matches C:MENU and also C:\OLD\menu.bak.
bool Matches(const std::string& pattern, const std::string& path) {
  if (pattern.empty()) return true;
  auto it = std::search(path.begin(), path.end(), pattern.begin(), pattern.end(),
                        [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
  return it != path.end();
}

// A host error takes precedence: with hostError set, code and what go unused.
[[noreturn]] void RaiseFault(const Fault& f, const std::string& what, const std::string& dosPath) {
  if (f.hostError != 0) RaiseHostError(f.hostError, dosPath);
  Raise(f.code, what + dosPath);
}

class FaultyInput : public ForwardingInputFile {
 public:
  FaultyInput(FaultyFileSystem& fs, std::string path, std::unique_ptr<InputFile> inner)
      : ForwardingInputFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}
  size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
    Check();
    return inner().ReadAt(offset, buffer, size);
  }
  void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) override {
    Check();
    inner().ReadRecords(offset, stride, count, size, buffer);
  }
  int64_t Size() override {
    Check();
    return inner().Size();
  }

 private:
  // Size goes through here as well as the two reads, so asking for the size uses up one of a read
  // fault's skips.
  void Check() {
    if (const Fault* f = fs_.Fire(FaultOp::kRead, path_)) RaiseFault(*f, "injected read fault: ", path_);
  }
  FaultyFileSystem& fs_;
  std::string path_;
};

class FaultyOutput : public ForwardingOutputFile {
 public:
  FaultyOutput(FaultyFileSystem& fs, std::string path, std::unique_ptr<OutputFile> inner)
      : ForwardingOutputFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}
  void Write(std::string_view bytes) override {
    // The bytes that still fit reach the real file before the error is raised, which leaves a
    // partial write as a full disk does.
    auto [allowed, fails] = BeforeFault(bytes);
    inner().Write(allowed);
    if (fails) RaiseFault(*pending_, "injected write fault: ", path_);
  }
  void WriteAt(int64_t offset, std::string_view bytes) override {
    auto [allowed, fails] = BeforeFault(bytes);
    inner().WriteAt(offset, allowed);
    if (fails) RaiseFault(*pending_, "injected write fault: ", path_);
  }
  void Commit() override {
    if (const Fault* f = fs_.Fire(FaultOp::kCommit, path_)) RaiseFault(*f, "injected fault: ", path_);
    inner().Commit();
  }

 private:
  // What of `bytes` is written before a write fault's bytes are used up,
  // and whether the fault then fires.
  std::pair<std::string_view, bool> BeforeFault(std::string_view bytes) {
    // Once a fault is latched in pending_ this file keeps it, and Fire is not asked again. With
    // afterBytes 3, writing "abcdef" lets "abc" through and fails; a write of exactly 3 bytes
    // passes and the next non-empty one fails. Bytes written during skipped operations count in
    // written_ too, so the room could go negative without the max. The file's lock is taken before
    // the file system's, never the other way round.
    std::lock_guard lock(mutex_);
    if (!pending_) pending_ = fs_.Fire(FaultOp::kWrite, path_);
    if (pending_) {
      int64_t room = std::max<int64_t>(0, pending_->afterBytes - written_);
      if (static_cast<int64_t>(bytes.size()) > room) {
        written_ += room;
        return {bytes.substr(0, static_cast<size_t>(room)), true};
      }
    }
    written_ += static_cast<int64_t>(bytes.size());
    return {bytes, false};
  }

  FaultyFileSystem& fs_;
  std::string path_;
  std::mutex mutex_;
  const Fault* pending_ = nullptr;  // guarded by mutex_, as is written_
  int64_t written_ = 0;
};

// The files replaced in a held folder fail as those replaced by path do.
class FaultyFolder : public HeldFolder {
 public:
  FaultyFolder(FaultyFileSystem& fs, std::unique_ptr<HeldFolder> inner) : fs_(fs), inner_(std::move(inner)) {}
  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    fs_.BeforeOpen(dosPath);
    return std::make_unique<FaultyOutput>(fs_, dosPath, inner_->CreateReplacement(dosPath));
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<HeldFolder> inner_;
};

}  // namespace

// Opening or adopting a folder is neither logged nor failed here; only the replacements created in
// it are.
std::unique_ptr<HeldFolder> FaultyFileSystem::OpenFolder(const std::string& dosPath, FolderLink link) {
  return std::make_unique<FaultyFolder>(*this, inner().OpenFolder(dosPath, link));
}

std::unique_ptr<HeldFolder> FaultyFileSystem::AdoptFolder(long long handed, const std::string& dosPath) {
  return std::make_unique<FaultyFolder>(*this, inner().AdoptFolder(handed, dosPath));
}

// Counting starts at this call, so earlier opens of the path do not count towards nth.
void FaultyFileSystem::OnOpen(std::string pathContains, int nth, std::function<void()> action) {
  actions_.push_back({std::move(pathContains), nth, std::move(action)});
}

// The first matching fault with no skips left wins, and faults after it are not counted down for
// that operation. A fault is not used up by firing: with skip 1, the second matching operation and
// those after it fail. The pointer leads into faults_, so calling Add while a file holds a latched
// fault can leave it dangling.
const Fault* FaultyFileSystem::Fire(FaultOp op, const std::string& dosPath) {
  std::lock_guard lock(mutex_);
  for (Fault& f : faults_) {
    if (f.op != op || !Matches(f.pathContains, dosPath)) continue;
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    return &f;
  }
  return nullptr;
}

// Takes no lock for the log and the actions, so opens must come from one thread at a time.
void FaultyFileSystem::BeforeOpen(const std::string& dosPath) {
  opened_.push_back(dosPath);
  for (OpenAction& a : actions_) {
    // With nth 2 the count goes 2, 1, 0 and the action runs on the second open; the test for more
    // than 0 keeps it from running again. An action must not call OnOpen, which could move the
    // list being walked.
    if (Matches(a.pathContains, dosPath) && a.remaining > 0 && --a.remaining == 0) a.action();
  }
  if (const Fault* f = Fire(FaultOp::kOpen, dosPath)) RaiseFault(*f, "injected open fault: ", dosPath);
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenText(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyInput>(*this, dosPath, inner().OpenText(dosPath));
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenShared(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyInput>(*this, dosPath, inner().OpenShared(dosPath));
}

std::unique_ptr<OutputFile> FaultyFileSystem::OpenForWrite(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyOutput>(*this, dosPath, inner().OpenForWrite(dosPath));
}

std::unique_ptr<OutputFile> FaultyFileSystem::CreateReplacement(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return std::make_unique<FaultyOutput>(*this, dosPath, inner().CreateReplacement(dosPath));
}

// Testing a path counts as an open: it is logged, can set off an action and can raise an open
// fault.
bool FaultyFileSystem::IsRegularFile(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return inner().IsRegularFile(dosPath);
}

bool FaultyFileSystem::IsDirectory(const std::string& dosPath) {
  BeforeOpen(dosPath);
  return inner().IsDirectory(dosPath);
}

}  // namespace vexlor::dos
