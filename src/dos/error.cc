/*
 * Builds the error that file failures are thrown as, and turns its code and reason into words. The
 * constructor fixes the what() text from reason and DOS path, while the parts are also kept apart
 * in fields. A catcher can therefore add a step later and have DescribeFailure word the cause
 * without the path.
 */
#include "dos/error.h"

#include <utility>

namespace vexlor::dos {

namespace {

std::string Summary(const std::string& reason, const std::string& dosPath) {
  if (dosPath.empty()) return reason;
  return reason.empty() ? dosPath : dosPath + ": " + reason;
}

}  // namespace

DosError::DosError(int code, std::string reason, std::string dosPath, std::string hostPath)
    : std::runtime_error(Summary(reason.empty() ? DescribeCode(code) : reason, dosPath)),
      code_(code),
      reason_(std::move(reason)),
      dosPath_(std::move(dosPath)),
      hostPath_(std::move(hostPath)) {}

void DosError::AddContext(const std::string& step, const std::string& dosPath) {
  // An empty step does not count as set, so a later call can still fill it. what() keeps its text
  // from construction.
  if (!step_.empty()) return;
  step_ = step;
  // The step's file, unless the failure names the file it was at.
  if (dosPath_.empty()) dosPath_ = dosPath;
}

void Raise(int code, const std::string& reason) { throw DosError(code, reason); }

void RaiseAt(int code, const std::string& reason, const std::string& dosPath, const std::string& hostPath) {
  throw DosError(code, reason, dosPath, hostPath);
}

std::string DescribeCode(int code) {
  switch (code) {
    case kBadFileNameOrNumber: return "bad file name or number";
    case kFileNotFound: return "file not found";
    case kBadFileName: return "bad file name";
    case kDeviceUnavailable: return "drive unavailable";
    case kDiskNotReady: return "drive not ready";
    case kOverflow: return "number out of range";
    case kOutOfMemory: return "out of memory";
    case kDiskFull: return "disk full";
    case kMalformedRecord: return "malformed record";
    case kPermissionDenied: return "permission denied";
    case kPathNotFound: return "path not found";
    default: return "file access error";
  }
}

std::string DescribeFailure(const DosError& e) {
  // These reasons say what was wrong or out of range on their own.
  if ((e.code() == kMalformedRecord || e.code() == kOverflow) && !e.reason().empty()) return e.reason();
  std::string cause = DescribeCode(e.code());
  if (!e.reason().empty()) cause += ": " + e.reason();
  return cause;
}

}  // namespace vexlor::dos
