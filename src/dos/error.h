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

class DosError : public std::runtime_error {
 public:
  DosError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

[[noreturn]] void Raise(int code, const std::string& what);

// Maps a host errno to its DOS code. `textOpen` is set for a missing file
// opened as text, the one case where ENOENT means "file not found".
int CodeForErrno(int err, bool missingParent, bool textOpen);

#ifdef _WIN32
// Maps a Win32 error code (GetLastError) to its DOS code, with the same
// meaning of `missingParent` and `textOpen` as above.
int CodeForWindowsError(unsigned long err, bool missingParent, bool textOpen);
#endif

// A short reason for people (the editor's error box), e.g. "file not found".
std::string DescribeCode(int code);

}  // namespace vexlor::dos
