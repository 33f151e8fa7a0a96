// The host's errors as DOS codes and words. The errors are each platform's
// own (errno, Win32 codes); what the codes and words then do is the same.
#include "dos/host_error.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "dos/error.h"

namespace vexlor::dos {
namespace {

struct Case {
  HostErrorCode err;
  int code;  // opened as a file to read shared, every folder on the way there
};

#ifdef _WIN32
constexpr HostErrorCode kMissing = ERROR_FILE_NOT_FOUND;
constexpr HostErrorCode kDenied = ERROR_ACCESS_DENIED;
constexpr HostErrorCode kUnlisted = ERROR_TOO_MANY_OPEN_FILES;
const Case kCases[] = {
    {ERROR_FILE_NOT_FOUND, kPathFileAccess},  {ERROR_PATH_NOT_FOUND, kPathNotFound},
    {ERROR_DIRECTORY, kPathNotFound},         {ERROR_BAD_NETPATH, kPathNotFound},
    {ERROR_INVALID_DRIVE, kDeviceUnavailable}, {ERROR_NOT_READY, kDiskNotReady},
    {ERROR_GEN_FAILURE, kDiskNotReady},       {ERROR_IO_DEVICE, kDiskNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, kDiskNotReady}, {ERROR_DEVICE_NOT_CONNECTED, kDiskNotReady},
    {ERROR_DISK_FULL, kDiskFull},             {ERROR_HANDLE_DISK_FULL, kDiskFull},
    {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, kDiskFull},
    {ERROR_ACCESS_DENIED, kPermissionDenied}, {ERROR_SHARING_VIOLATION, kPermissionDenied},
    {ERROR_LOCK_VIOLATION, kPermissionDenied}, {ERROR_WRITE_PROTECT, kPermissionDenied},
    {ERROR_NOT_ENOUGH_MEMORY, kOutOfMemory},  {ERROR_OUTOFMEMORY, kOutOfMemory},
    {kUnlisted, kPathFileAccess},
};
#else
constexpr HostErrorCode kMissing = ENOENT;
constexpr HostErrorCode kDenied = EACCES;
constexpr HostErrorCode kUnlisted = EMFILE;
const Case kCases[] = {
    {ENOENT, kPathFileAccess},  {ENOTDIR, kPathNotFound},    {EIO, kDiskNotReady},
    {ENXIO, kDiskNotReady},     {ENODEV, kDiskNotReady},     {ENOMEDIUM, kDiskNotReady},
    {ENOSPC, kDiskFull},        {EDQUOT, kDiskFull},         {EACCES, kPermissionDenied},
    {EPERM, kPermissionDenied}, {EROFS, kPermissionDenied}, {ENOMEM, kOutOfMemory},
    {EISDIR, kPathFileAccess},  {kUnlisted, kPathFileAccess},
};
#endif

TEST(HostErrors, EachErrorHasTheDosCodeOfItsMeaning) {
  for (const Case& c : kCases) EXPECT_EQ(DosCodeFor(c.err, false, false), c.code) << c.err;
}

// A missing file is "file not found" only when it was opened as text, and
// "path not found" whenever a folder on the way is missing.
TEST(HostErrors, AMissingFileDependsOnHowItWasOpened) {
  EXPECT_EQ(DosCodeFor(kMissing, false, true), kFileNotFound);
  EXPECT_EQ(DosCodeFor(kMissing, true, true), kPathNotFound);
  EXPECT_EQ(DosCodeFor(kMissing, true, false), kPathNotFound);
  EXPECT_EQ(DosCodeFor(kMissing, false, false), kPathFileAccess);
}

// Only the codes that say too little on their own carry the system's words,
// first letter small.
TEST(HostErrors, TheSystemsWordsComeWhereTheCodeSaysTooLittle) {
  try {
    RaiseHostError(kUnlisted, "C:\\BBS\\MWORK\\MCONF.DAT");
    FAIL();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kPathFileAccess);
    ASSERT_FALSE(e.reason().empty());
    EXPECT_EQ(e.reason(), HostReason(kPathFileAccess, kUnlisted));
    EXPECT_FALSE(e.reason()[0] >= 'A' && e.reason()[0] <= 'Z') << e.reason();
    EXPECT_EQ(e.dosPath(), "C:\\BBS\\MWORK\\MCONF.DAT");
  }
  try {
    RaiseHostError(kDenied, "C:\\X");
    FAIL();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kPermissionDenied);
    EXPECT_EQ(e.reason(), "");
    EXPECT_EQ(DescribeFailure(e), "permission denied");
  }
  EXPECT_EQ(WithWhy("no new file", ""), "no new file");
  EXPECT_EQ(WithWhy("no new file", "disk full"), "no new file (disk full)");
}

}  // namespace
}  // namespace vexlor::dos
