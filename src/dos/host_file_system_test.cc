#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#endif

#include "dos/error.h"
#include "dos/file_system.h"
#include "temp_tree.h"

namespace vexlor::dos {
namespace {

using testing::TempTree;

class HostFileSystemTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::unique_ptr<FileSystem> fs = MakeHostFileSystem([this](const std::string& name) {
    return name == "VEXLOR_DRIVE_C" ? tree.root() : std::string();
  });

  int CodeOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const DosError& e) {
      return e.code();
    }
    return 0;
  }
};

TEST_F(HostFileSystemTest, SharedOpenReadsAMissingFileAsEmptyAndZerosPastTheEnd) {
  tree.Write("mwork/x.dat", "abc");
  char buf[6];
  auto present = fs->OpenShared("C:\\MWORK\\X.DAT");
  EXPECT_FALSE(present->Missing());
  EXPECT_EQ(present->ReadAt(1, buf, 6), 2u);
  EXPECT_EQ(std::string(buf, 6), std::string("bc\0\0\0\0", 6));

  auto missing = fs->OpenShared("C:\\MWORK\\USERS.SUP");
  EXPECT_TRUE(missing->Missing());
  EXPECT_EQ(missing->ReadAt(0, buf, 4), 0u);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
  EXPECT_EQ(missing->Size(), 0);
  EXPECT_EQ(tree.List("mwork"), "x.dat");  // reading created nothing
  EXPECT_EQ(CodeOf([&] { fs->OpenShared("C:\\NODIR\\X.DAT"); }), kPathNotFound);
}

// Bytes that tell every position apart, for checking reads by position.
std::string PositionPattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// Reads by position from several threads at once, as the catalogs' pieces
// are read: each sees exactly the file's bytes, zeros past its end.
TEST_F(HostFileSystemTest, PositionReadsFromSeveralThreadsSeeTheFilesBytes) {
  const size_t size = 1024 * 1024 + 777;
  std::string bytes = PositionPattern(size);
  tree.Write("mwork/farea.dat", bytes);
  auto file = fs->OpenShared("C:\\MWORK\\FAREA.DAT");
  std::atomic<int> wrong{0};
  auto readPieces = [&](int64_t from, int64_t step) {
    for (int64_t offset = from; offset < static_cast<int64_t>(size) + 100000; offset += step) {
      size_t length = 65536 - static_cast<size_t>(offset % 1000);
      std::string got(length, '\x55');
      size_t n = file->ReadAt(offset, got.data(), length);
      size_t avail = offset >= static_cast<int64_t>(size) ? 0 : std::min(length, size - static_cast<size_t>(offset));
      std::string want = bytes.substr(std::min(static_cast<size_t>(offset), size), avail) + std::string(length - avail, '\0');
      if (n != avail || got != want) wrong++;
    }
  };
  std::vector<std::thread> threads;
  for (int64_t t = 0; t < 4; ++t) threads.emplace_back(readPieces, t * 7919, 4 * 7919 * 3);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// Record by record in batches, as the catalogs are read on one thread, from
// a file too small to map and from a mapped one of several windows; records
// straddle the windows' boundaries and the last ones run past the end.
TEST_F(HostFileSystemTest, RecordReadsSeeEachRecordsBytes) {
  for (size_t size : {size_t{200 * 1024 + 777}, size_t{5 * 1024 * 1024 + 777}}) {
    std::string bytes = PositionPattern(size);
    tree.Write("mwork/farea.dat", bytes);
    auto file = fs->OpenShared("C:\\MWORK\\FAREA.DAT");
    for (int64_t stride : {int64_t{1280}, int64_t{256}, int64_t{1279}, int64_t{70000}}) {
      const size_t count = size / static_cast<size_t>(stride) + 2, used = 47;
      std::string got(count * used, '\x55'), want;
      for (size_t i = 0; i < count; ++i) {
        size_t at = i * static_cast<size_t>(stride);
        std::string record = at < size ? bytes.substr(at, used) : "";
        want += record + std::string(used - record.size(), '\0');
      }
      for (size_t first = 0; first < count; first += 100) {
        size_t n = std::min<size_t>(100, count - first);
        file->ReadRecords(static_cast<int64_t>(first) * stride, stride, n, used, got.data() + first * used);
      }
      EXPECT_EQ(got, want) << "size " << size << " stride " << stride;
    }
  }
}

// Whether a file maps in large pages is the page cache's affair; asking
// never changes what is read, answers false where there is no map, and
// survives a file cut short under the map.
TEST_F(HostFileSystemTest, AskingHowAFileMapsLeavesItsReadsAsTheyWere) {
  const size_t size = 3 * 1024 * 1024 + 100;
  std::string bytes = PositionPattern(size);
  tree.Write("mwork/farea.dat", bytes);
  tree.Write("mwork/small.dat", bytes.substr(0, 4096));
  EXPECT_FALSE(fs->OpenShared("C:\\MWORK\\SMALL.DAT")->MapsInLargePages(0, 4096));
  EXPECT_FALSE(fs->OpenShared("C:\\MWORK\\NONE.DAT")->MapsInLargePages(0, 4096));
  auto file = fs->OpenShared("C:\\MWORK\\FAREA.DAT");
  file->MapsInLargePages(0, 1024 * 1024);  // either answer
  std::string got(3000 * 47, '\x55'), want;
  file->ReadRecords(0, 1024, 3000, 47, got.data());
  for (size_t i = 0; i < 3000; ++i) want += bytes.substr(i * 1024, 47);
  EXPECT_EQ(got, want);
  ASSERT_EQ(truncate((tree.root() + "/mwork/farea.dat").c_str(), 4096), 0);
  EXPECT_FALSE(file->MapsInLargePages(1024 * 1024, 1024 * 1024));
  char buf[47];
  EXPECT_EQ(file->ReadAt(2 * 1024 * 1024, buf, sizeof buf), 0u);
}

// A file cut short after it was opened: reads of what is gone give zeros
// instead of a bus error.
TEST_F(HostFileSystemTest, PositionReadsSurviveAFileCutShort) {
  const size_t size = 3 * 1024 * 1024;
  tree.Write("mwork/farea.dat", PositionPattern(size));
  auto file = fs->OpenShared("C:\\MWORK\\FAREA.DAT");
  char buf[47];
  // Read through the map first, so that what follows meets a mapped file.
  std::string first(3 * sizeof buf, '\0');
  file->ReadRecords(0, 1280, 3, sizeof buf, first.data());
  ASSERT_EQ(first.substr(0, sizeof buf), PositionPattern(sizeof buf));
  ASSERT_EQ(truncate((tree.root() + "/mwork/farea.dat").c_str(), 4096), 0);
  // Records at 2770 and 4050 (one byte of it gone) and at 5330 (all gone).
  std::string records(3 * sizeof buf, '\x55');
  file->ReadRecords(2770, 1280, 3, sizeof buf, records.data());
  std::string pattern = PositionPattern(4096);
  EXPECT_EQ(records, pattern.substr(2770, 47) + pattern.substr(4050, 46) + std::string(48, '\0'));
  for (int64_t offset : {int64_t{1280}, int64_t{8192}, int64_t{2 * 1024 * 1024 + 5}}) {
    size_t n = file->ReadAt(offset, buf, sizeof buf);
    EXPECT_EQ(n, offset + sizeof buf <= 4096 ? sizeof buf : 0u) << offset;
    if (n == 0) {
      EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
    }
  }
}

TEST_F(HostFileSystemTest, TextOpenTellsMissingFileFromMissingDirectory) {
  tree.MakeDir("node1");
  EXPECT_EQ(CodeOf([&] { fs->OpenText("C:\\NODE1\\QUAREL.SYS"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([&] { fs->OpenText("C:\\NODE2\\QUAREL.SYS"); }), kPathNotFound);
  EXPECT_FALSE(tree.Exists("node1/QUAREL.SYS"));  // text opens never create
}

TEST_F(HostFileSystemTest, OpenForWriteNeverTruncates) {
  tree.Write("cfg", std::string(10, 'x'));
  auto out = fs->OpenForWrite("C:cfg");
  out->Write("ab");
  out->WriteAt(6, "cd");
  out->Commit();
  EXPECT_EQ(tree.Read("cfg"), "abxxxxcdxx");
}

TEST_F(HostFileSystemTest, ReplacementShowsOnlyWhenCommitted) {
  tree.Write("display/msg20.bbs", "old menu, longer than the new one");
  {
    auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
    out->Write("new");
    EXPECT_EQ(tree.Read("display/msg20.bbs"), "old menu, longer than the new one");
    out->Commit();
  }
  EXPECT_EQ(tree.Read("display/msg20.bbs"), "new");
  {
    auto abandoned = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
    abandoned->Write("half");
  }
  EXPECT_EQ(tree.Read("display/msg20.bbs"), "new");
  EXPECT_EQ(tree.List("display"), "msg20.bbs");  // no temporary file left

  struct stat st;
  ASSERT_EQ(stat(tree.Path("display/msg20.bbs").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0044, 0u);  // readable by the host, not private
  EXPECT_EQ(CodeOf([&] { fs->CreateReplacement("C:\\NODISPLAY\\MSG.BBS"); }), kPathNotFound);

  // A folder in the menu's place is not swapped away: the write fails.
  tree.MakeDir("display/DIRS20.BBS");
  EXPECT_NE(CodeOf([&] {
              auto out = fs->CreateReplacement("C:\\DISPLAY\\DIRS20.BBS");
              out->Write("x");
              out->Commit();
            }),
            0);
  EXPECT_EQ(tree.List("display"), "DIRS20.BBS msg20.bbs");
}

// A menu is mostly rebuilt as it was. Whatever the new bytes, and in
// whatever order the pieces come, the target ends up holding exactly them;
// when they are the old ones, the old file stays (no new file is made).
TEST_F(HostFileSystemTest, ReplacementEndsWithTheNewBytesWhetherOrNotTheyChanged) {
  const std::string old = "@CLS@\r\n" + std::string(40000, 'a') + std::string(30000, 'b') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<size_t> pieceStarts;  // written in this order, each to the next start
  };
  std::string lastDiffers = old, firstDiffers = old;
  lastDiffers[old.size() - 3] = 'c';
  firstDiffers[0] = '#';
  const std::vector<Case> cases = {
      {"the same, in order", old, {0, 20000, 50000}},
      {"the same, pieces out of order", old, {50000, 0, 20000}},
      {"the same, one write", old, {0}},
      {"the last byte differs", lastDiffers, {0, 20000, 50000}},
      {"the first differs, written last", firstDiffers, {20000, 50000, 0}},
      {"shorter, the old one's start", old.substr(0, 60000), {0, 20000}},
      {"longer, the old one's bytes and more", old + "more", {0, 20000, 50000}},
      {"empty", "", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<size_t> starts = c.pieceStarts;
    std::sort(starts.begin(), starts.end());
    tree.Write("display/MSG20.BBS", old);
#ifndef _WIN32
    struct stat before, after;
    ASSERT_EQ(stat(tree.Path("display/MSG20.BBS").c_str(), &before), 0);
#endif
    auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
    for (size_t start : c.pieceStarts) {
      auto next = std::upper_bound(starts.begin(), starts.end(), start);
      size_t end = next == starts.end() ? c.bytes.size() : *next;
      std::string_view piece = std::string_view(c.bytes).substr(std::min(start, c.bytes.size()), end - start);
      out->WriteAt(static_cast<int64_t>(start), piece);
    }
    out->Commit();
    EXPECT_EQ(tree.Read("display/MSG20.BBS"), c.bytes);
    EXPECT_EQ(tree.List("display"), "MSG20.BBS");
#ifndef _WIN32
    ASSERT_EQ(stat(tree.Path("display/MSG20.BBS").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.bytes == old);
#endif
  }
}

#ifndef _WIN32
// A new menu is made as any new file is, under the umask; a replaced one
// keeps the mode the old one had.
TEST_F(HostFileSystemTest, ReplacementModeIsTheUmasksOrTheOldMenus) {
  mode_t saved = umask(027);
  auto write = [&](const char* bytes) {
    auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
    out->Write(bytes);
    out->Commit();
  };
  auto mode = [&] {
    struct stat st;
    EXPECT_EQ(stat(tree.Path("display/MSG20.BBS").c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  tree.MakeDir("display");
  write("new menu");
  EXPECT_EQ(mode(), 0640u);
  ASSERT_EQ(chmod(tree.Path("display/MSG20.BBS").c_str(), 0604), 0);
  write("another menu");
  umask(saved);
  EXPECT_EQ(tree.Read("display/MSG20.BBS"), "another menu");
  EXPECT_EQ(mode(), 0604u);
  EXPECT_EQ(tree.List("display"), "MSG20.BBS");
}

// A node or display folder is outside input. Only regular files are read or
// replaced: a FIFO, a device or a socket is refused at once as access
// denied, saying what it is, and so is a link at the node file's name; a
// link at a menu's name is replaced, never followed, and the new menu takes
// only the old file's permission bits.
TEST_F(HostFileSystemTest, WhatIsNoFileIsRefusedAtOnce) {
  tree.MakeDir("node1");
  tree.MakeDir("display");
  ASSERT_EQ(mkfifo(tree.Path("node1/QUAREL.SYS").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", tree.Path("node1/ZERO.SYS").c_str()), 0);
  tree.Write("outside/secret", "20 lines of a file not the host's");
  ASSERT_EQ(symlink(tree.Path("outside/secret").c_str(), tree.Path("node1/LINKED.SYS").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("display/MSG20.BBS").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* words;
  } cases[] = {
      {"a FIFO read as text", [&] { fs->OpenText("C:\\NODE1\\QUAREL.SYS"); }, "a FIFO (named pipe), not a file"},
      {"a FIFO read by position", [&] { fs->OpenShared("C:\\NODE1\\QUAREL.SYS"); }, "a FIFO (named pipe), not a file"},
      {"a FIFO written", [&] { fs->OpenForWrite("C:\\NODE1\\QUAREL.SYS"); }, "a FIFO (named pipe), not a file"},
      {"a link to a device", [&] { fs->OpenShared("C:\\NODE1\\ZERO.SYS"); }, "a device, not a file"},
      {"a link read as text", [&] { fs->OpenText("C:\\NODE1\\ZERO.SYS"); }, "a link, not a file"},
      {"a link to a file read as text", [&] { fs->OpenText("C:\\NODE1\\LINKED.SYS"); }, "a link, not a file"},
      {"a FIFO replaced", [&] { fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS"); }, "a FIFO (named pipe), not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.op();
      ADD_FAILURE() << "not refused";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), kPermissionDenied);
      EXPECT_EQ(e.reason(), c.words);
      EXPECT_NE(e.hostPath(), "");
    }
  }
  EXPECT_EQ(tree.List("display"), "MSG20.BBS");
}

TEST_F(HostFileSystemTest, ALinkAtAMenusNameIsReplacedAndItsTargetLeftAlone) {
  tree.MakeDir("display");
  tree.Write("outside/secret", "root only");
  tree.Write("outside/setuid", "a program");
  ASSERT_EQ(chmod(tree.Path("outside/secret").c_str(), 0600), 0);
  ASSERT_EQ(chmod(tree.Path("outside/setuid").c_str(), 04755), 0);
  ASSERT_EQ(symlink(tree.Path("outside/secret").c_str(), tree.Path("display/MSG20.BBS").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("outside/setuid").c_str(), tree.Path("display/DIRS20.BBS").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("outside/made").c_str(), tree.Path("display/MSG30.BBS").c_str()), 0);
  tree.Write("display/DIRS30.BBS", "a setuid menu");
  ASSERT_EQ(chmod(tree.Path("display/DIRS30.BBS").c_str(), 06755), 0);
  mode_t saved = umask(022);
  for (const char* menu : {"MSG20.BBS", "DIRS20.BBS", "MSG30.BBS", "DIRS30.BBS"}) {
    auto out = fs->CreateReplacement(std::string("C:\\DISPLAY\\") + menu);
    out->Write("menu");
    out->Commit();
    struct stat st;
    ASSERT_EQ(lstat(tree.Path(std::string("display/") + menu).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << menu;
    EXPECT_EQ(st.st_mode & 07777, std::string(menu) == "DIRS30.BBS" ? 0755u : 0644u) << menu;
  }
  umask(saved);
  EXPECT_EQ(tree.Read("outside/secret"), "root only");
  EXPECT_EQ(tree.Read("outside/setuid"), "a program");
  EXPECT_EQ(tree.List("outside"), "secret setuid");
  EXPECT_EQ(tree.List("display"), "DIRS20.BBS DIRS30.BBS MSG20.BBS MSG30.BBS");
}

// The display folder is taken once, when the menu is begun: one swapped for
// a link before the menu is in place is not followed.
TEST_F(HostFileSystemTest, AMenuStaysInTheFolderItWasBegunIn) {
  tree.Write("display/MSG20.BBS", "old");
  tree.MakeDir("outside");
  auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
  out->Write("new menu");
  std::filesystem::rename(tree.Path("display"), tree.Path("moved"));
  std::filesystem::create_directory_symlink(tree.Path("outside"), tree.Path("display"));
  out->Commit();
  EXPECT_EQ(tree.Read("moved/MSG20.BBS"), "new menu");
  EXPECT_EQ(tree.List("outside"), "");
}

// Another run's menu renamed over the target while this one compared: this
// run commits later, so its bytes are the ones left, as when it renames.
TEST_F(HostFileSystemTest, ReplacementCommittedLastWinsEvenWhenItsBytesWereTheOldOnes) {
  tree.Write("display/MSG20.BBS", "same menu");
  auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
  out->Write("same menu");
  tree.Write("display/other", "another caller's menu");
  ASSERT_EQ(rename(tree.Path("display/other").c_str(), tree.Path("display/MSG20.BBS").c_str()), 0);
  out->Commit();
  EXPECT_EQ(tree.Read("display/MSG20.BBS"), "same menu");
  EXPECT_EQ(tree.List("display"), "MSG20.BBS");
}
#endif

#ifdef _WIN32
// A reader that opened the menu without delete sharing blocks every rename
// over it on Windows. The builder waits for it to close the file, for a
// bounded time; after that the old menu stays whole and nothing is left.
TEST_F(HostFileSystemTest, MenuHeldOpenWithoutDeleteSharingIsReplacedWholeOrKept) {
  tree.Write("display/MSG20.BBS", "old menu");
  auto holdOpen = [&] {
    return CreateFileW(std::filesystem::path(tree.Path("display/MSG20.BBS")).wstring().c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE reader = holdOpen();
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread closesSoon([reader] {
    Sleep(300);
    CloseHandle(reader);
  });
  auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
  out->Write("new menu");
  out->Commit();
  closesSoon.join();
  EXPECT_EQ(tree.Read("display/MSG20.BBS"), "new menu");
  EXPECT_EQ(tree.List("display"), "MSG20.BBS");

  reader = holdOpen();
  EXPECT_EQ(CodeOf([&] {
              auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
              out->Write("newer");
              out->Commit();
            }),
            kPermissionDenied);
  CloseHandle(reader);
  EXPECT_EQ(tree.Read("display/MSG20.BBS"), "new menu");
  EXPECT_EQ(tree.List("display"), "MSG20.BBS");
}
#endif

// A folder opened once keeps every file replaced in it, found there by its
// last name as ever; one handed down open is written as it is.
TEST_F(HostFileSystemTest, AHeldFolderTakesItsFilesByTheirLastNames) {
  tree.Write("display/msg20.bbs", "old");
  tree.MakeDir("menus");
  auto write = [](HeldFolder& folder, const std::string& dosPath) {
    auto out = folder.CreateReplacement(dosPath);
    out->Write("new menu");
    out->Commit();
  };
  auto held = fs->OpenFolder("C:\\DISPLAY", FolderLink::kRefuse);
  write(*held, "C:\\DISPLAY\\MSG20.BBS");
  write(*held, "C:\\ELSEWHERE\\DIRS20.BBS");
  EXPECT_EQ(tree.List("display"), "DIRS20.BBS msg20.bbs");
  EXPECT_EQ(tree.Read("display/msg20.bbs"), "new menu");
#ifdef _WIN32
  HANDLE handed = CreateFileW(std::filesystem::path(tree.Path("menus")).wstring().c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  auto adopted = fs->AdoptFolder(reinterpret_cast<intptr_t>(handed), "C:\\MENUS");
#else
  auto adopted = fs->AdoptFolder(open(tree.Path("menus").c_str(), O_PATH | O_DIRECTORY), "C:\\MENUS");
#endif
  write(*adopted, "C:\\MENUS\\MSG20.BBS");
  EXPECT_EQ(tree.List("menus"), "MSG20.BBS");
  EXPECT_EQ(CodeOf([&] { fs->AdoptFolder(1000000, "C:\\MENUS"); }), kBadFileNameOrNumber);
  EXPECT_EQ(CodeOf([&] { fs->OpenFolder("C:\\NOWHERE", FolderLink::kFollow); }), kPathNotFound);
  EXPECT_EQ(CodeOf([&] { write(*held, "C:\\DISPLAY\\MSG*.BBS"); }), kBadFileName);
  write(*fs->OpenFolder("C:\\", FolderLink::kRefuse), "C:\\ROOT.BBS");
  EXPECT_EQ(tree.Read("ROOT.BBS"), "new menu");
}

#ifndef _WIN32
// Whatever is swapped in at the held folder's name, and whenever: nothing
// goes elsewhere. A link at its own name is followed only when asked.
TEST_F(HostFileSystemTest, AHeldFolderSwappedForALinkRedirectsNothing) {
  tree.MakeDir("display");
  tree.MakeDir("outside");
  tree.MakeDir("shown");
  ASSERT_EQ(symlink(tree.Path("shown").c_str(), tree.Path("linked").c_str()), 0);
  auto held = fs->OpenFolder("C:\\DISPLAY", FolderLink::kRefuse);
  auto begun = held->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
  begun->Write("begun before");
  std::filesystem::rename(tree.Path("display"), tree.Path("moved"));
  std::filesystem::create_directory_symlink(tree.Path("outside"), tree.Path("display"));
  begun->Commit();
  auto after = held->CreateReplacement("C:\\DISPLAY\\DIRS20.BBS");
  after->Write("begun after");
  after->Commit();
  EXPECT_EQ(tree.List("moved"), "DIRS20.BBS MSG20.BBS");
  EXPECT_EQ(tree.List("outside"), "");
  EXPECT_EQ(CodeOf([&] { fs->OpenFolder("C:\\LINKED", FolderLink::kRefuse); }), kPermissionDenied);
  auto followed = fs->OpenFolder("C:\\LINKED", FolderLink::kFollow)->CreateReplacement("C:\\LINKED\\NEWS.BBS");
  followed->Write("through the sysop's link");
  followed->Commit();
  EXPECT_EQ(tree.List("shown"), "NEWS.BBS");
}
#endif

TEST_F(HostFileSystemTest, RegularFileTest) {
  tree.Write("VEXLOR.CFG", "");
  tree.MakeDir("dir");
  EXPECT_TRUE(fs->IsRegularFile("C:vexlor.cfg"));
  EXPECT_FALSE(fs->IsRegularFile("C:dir"));
  EXPECT_FALSE(fs->IsRegularFile("C:none"));
}

// A file named on the command line: on Windows a Windows path, which the
// drive variables never map; elsewhere a DOS path like every other.
TEST_F(HostFileSystemTest, CommandLineFilesAreWindowsPathsOnWindowsOnly) {
  auto commandLine = MakeCommandLineFileSystem([this](const std::string& name) {
    return name == "VEXLOR_DRIVE_C" ? tree.root() : std::string();
  });
  std::string named = commandLine->HostPathOf("C:\\BBS\\NODE1.CFG");
#ifdef _WIN32
  EXPECT_EQ(named, "C:\\BBS\\NODE1.CFG");
#else
  EXPECT_EQ(named, fs->HostPathOf("C:\\BBS\\NODE1.CFG"));
  EXPECT_EQ(named.rfind(tree.root(), 0), 0u) << named;
#endif
  // The folder's own path, as the shell gives it, finds the file (on
  // Windows, a drive variable applied would look for it under the tree).
  tree.Write("node1.cfg", "x");
  EXPECT_TRUE(commandLine->IsRegularFile(tree.Path("NODE1.CFG")));
}

}  // namespace
}  // namespace vexlor::dos
