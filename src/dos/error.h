// DOS error codes and the one error type every file failure travels as.
#pragma once

#include <stdexcept>
#include <string>

namespace vexlor::dos {

// Codes the builder's trap knows by number, and the others we raise. Every
// code not in the first group prints the fatal line.
enum ErrorCode : int {
  kBadFileNameOrNumber = 52,  // empty name, handle not open
  kFileNotFound = 53,         // text file to read does not exist
  kBadFileName = 64,          // wildcard or control byte in a name
  kDeviceUnavailable = 68,    // drive not mapped, device unusable
  kDiskNotReady = 71,         // drive does not answer (EIO and friends)

  kOverflow = 6,              // integer result outside its range
  kInternalError = 51,        // a failure no other code describes
  kOutOfMemory = 7,
  kDiskFull = 61,
  kMalformedRecord = 62,      // a host record we cannot decode
  kPermissionDenied = 70,
  kPathFileAccess = 75,       // any other host error
  kPathNotFound = 76,         // a directory on the way does not exist
};

// A failure with what is known of where it happened. The file layer fills
// in the paths and, where the code alone says too little, a reason in plain
// words; the code stays what the trap decides by.
class DosError : public std::runtime_error {
 public:
  DosError(int code, std::string reason, std::string dosPath = {}, std::string hostPath = {});

  int code() const { return code_; }
  // Plain words beyond the code ("VEXLOR_DRIVE_C is not set"); may be empty.
  const std::string& reason() const { return reason_; }
  // The DOS path being used and the host path it mapped to; either may be
  // empty when the failure is not about one file or no mapping was made.
  const std::string& dosPath() const { return dosPath_; }
  const std::string& hostPath() const { return hostPath_; }
  // What the program was doing ("reading the node information file"),
  // added on the way out by the step that was running. The first one set
  // stays: it is the innermost.
  const std::string& step() const { return step_; }
  void AddContext(const std::string& step, const std::string& dosPath);

 private:
  int code_;
  std::string reason_, dosPath_, hostPath_, step_;
};

[[noreturn]] void Raise(int code, const std::string& reason);
[[noreturn]] void RaiseAt(int code, const std::string& reason, const std::string& dosPath,
                          const std::string& hostPath);

// A short reason for people (the editor's error box), e.g. "file not found".
std::string DescribeCode(int code);

// The cause in plain words: the code's description and the reason, if any.
std::string DescribeFailure(const DosError& e);

}  // namespace vexlor::dos
