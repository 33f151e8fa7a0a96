// A file system for tests: passes every call to a real one and makes chosen
// operations fail with a DOS code or a host error, or runs an action when a
// file is opened
// (for example to shrink it between two passes). Its files may be read and
// written from several threads at once, as the real ones may.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dos/forwarding_file_system.h"
#include "dos/host_error.h"

namespace vexlor::dos {

enum class FaultOp { kOpen, kRead, kWrite, kCommit };

struct Fault {
  FaultOp op;
  std::string pathContains;  // ASCII case-blind part of the DOS path; empty: any
  int code;
  int skip = 0;              // matching operations that still succeed first
  int64_t afterBytes = 0;    // kWrite: bytes written before it fails
  // Not 0: the failure is raised as the host's file layer raises this
  // error (errno, or a Win32 code), its DOS code and words the layer's.
  HostErrorCode hostError = 0;
};

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  void Add(Fault fault) { faults_.push_back(std::move(fault)); }
  // Runs `action` just before the `nth` (from 1) open of a matching path.
  void OnOpen(std::string pathContains, int nth, std::function<void()> action);
  // DOS paths in the order they were opened or tested.
  const std::vector<std::string>& opened() const { return opened_; }

  std::unique_ptr<InputFile> OpenText(const std::string& dosPath) override;
  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override;
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override;
  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override;
  std::unique_ptr<HeldFolder> OpenFolder(const std::string& dosPath, FolderLink link) override;
  std::unique_ptr<HeldFolder> AdoptFolder(long long handed, const std::string& dosPath) override;
  bool IsRegularFile(const std::string& dosPath) override;
  bool IsDirectory(const std::string& dosPath) override;

  // Used by the wrapped files, from any thread. Returns the fault that
  // fires for this operation now, or nullptr.
  const Fault* Fire(FaultOp op, const std::string& dosPath);
  // Notes an open of `dosPath`, runs its action and fires an open fault;
  // used by the wrapped folders too.
  void BeforeOpen(const std::string& dosPath);

 private:
  struct OpenAction {
    std::string pathContains;
    int remaining;
    std::function<void()> action;
  };

  std::mutex mutex_;  // for Fire
  std::vector<Fault> faults_;
  std::vector<OpenAction> actions_;
  std::vector<std::string> opened_;
};

}  // namespace vexlor::dos
