// The change lock on real folders: changes made under it at once all land,
// a holder keeps every other out, and what is planted at its name is refused.
#include "dos/change_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "dos/error.h"
#include "dos/file_system.h"
#include "temp_tree.h"

namespace vexlor::dos {
namespace {

using std::chrono::milliseconds;
using testing::TempTree;

class ChangeLockTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::unique_ptr<FileSystem> fs = MakeHostFileSystem([this](const std::string& name) {
    return name == "VEXLOR_DRIVE_C" ? tree.root() : std::string();
  });

  std::string Read(const std::string& dosPath) {
    auto file = fs->OpenShared(dosPath);
    std::string bytes(static_cast<size_t>(file->Size()), '\0');
    bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
  }
  void Replace(const std::string& dosPath, const std::string& bytes) {
    auto out = fs->CreateReplacement(dosPath);
    out->Write(bytes);
    out->Commit();
  }
  // Why taking the lock failed, "" when it was taken.
  std::string Refusal(const std::string& dosPath, milliseconds wait = milliseconds(50)) {
    try {
      fs->LockForChange(dosPath, wait);
    } catch (const DosError& e) {
      return DescribeFailure(e);
    }
    return "";
  }
};

// Each thread adds one to a count, a read, a change and a replacement by
// rename; without the lock, a thread reads a count the other is about to
// replace, and one addition is lost.
TEST_F(ChangeLockTest, ChangesMadeAtOnceUnderTheLockAllLand) {
  constexpr int kRounds = 50;
  Replace("C:\\COUNT.CFG", "0");
  auto add = [&](const std::string& spelling) {
    for (int i = 0; i < kRounds; ++i) {
      auto lock = fs->LockForChange(spelling, milliseconds(10000));
      std::string count = Read(spelling);
      std::this_thread::yield();
      Replace(spelling, std::to_string(std::stoi(count) + 1));
    }
  };
  // Two spellings of one name take one lock.
  std::thread other(add, "C:\\count.cfg");
  add("C:\\COUNT.CFG");
  other.join();
  EXPECT_EQ(Read("C:\\COUNT.CFG"), std::to_string(2 * kRounds));
  EXPECT_EQ(tree.List(), "COUNT.CFG");  // no lock file stays
}

TEST_F(ChangeLockTest, AHolderKeepsOthersOutUntilItLetsGo) {
  auto held = fs->LockForChange("C:\\NODE1.CFG", milliseconds(1000));  // the file need not exist
  EXPECT_TRUE(tree.Exists(".NODE1.CFG.lock"));
  std::string refusal = Refusal("C:\\node1.cfg");
  EXPECT_NE(refusal.find("another program has held its lock " + fs->HostPathOf("C:\\.NODE1.CFG.lock") +
                         " for 0.1 s while changing it; try again"),
            std::string::npos)
      << refusal;
  EXPECT_EQ(Refusal("C:\\NODE2.CFG"), "");  // another file's lock is its own
  held.reset();
  EXPECT_EQ(Refusal("C:\\NODE1.CFG"), "");
  EXPECT_EQ(tree.List(), "");
}

// A lock file left by a holder that was killed is taken, and removed.
TEST_F(ChangeLockTest, ALockFileLeftBehindIsTakenAndRemoved) {
  tree.Write(".NODE1.CFG.lock", "");
  EXPECT_EQ(Refusal("C:\\NODE1.CFG"), "");
  EXPECT_EQ(tree.List(), "");
}

TEST_F(ChangeLockTest, RefusedWhereNoLockCanBeMade) {
  tree.MakeDir(".FOLDER.CFG.lock");
  EXPECT_NE(Refusal("C:\\FOLDER.CFG").find("is a folder, not a file"), std::string::npos);
  EXPECT_NE(Refusal("C:\\NODIR\\NODE1.CFG").find("path not found"), std::string::npos);
  EXPECT_FALSE(tree.Exists("NODIR"));
}

#ifndef _WIN32
// What is planted at the lock's name is refused at once: never followed,
// never waited on.
TEST_F(ChangeLockTest, ALinkOrAFifoAtTheLocksNameIsRefused) {
  ASSERT_EQ(symlink(tree.Path("elsewhere").c_str(), tree.Path(".LINKED.CFG.lock").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path(".FIFO.CFG.lock").c_str(), 0600), 0);
  struct Case {
    const char* file;
    const char* words;
  };
  const Case cases[] = {{"C:\\LINKED.CFG", "is a link, not a file"}, {"C:\\FIFO.CFG", "is not a file"}};
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    std::string refusal = Refusal(c.file, milliseconds(10000));
    EXPECT_NE(refusal.find(c.words), std::string::npos) << c.file << ": " << refusal;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.file;
  }
  EXPECT_FALSE(tree.Exists("elsewhere"));
  EXPECT_EQ(tree.List(), ".FIFO.CFG.lock .LINKED.CFG.lock");
}
#endif

TEST(ChangeLockName, IsTheNameInCapitalsAndNoneOfOurTemporaries) {
  EXPECT_EQ(ChangeLockName("node1.Cfg"), ".NODE1.CFG.lock");
  EXPECT_FALSE(IsTemporaryName(ChangeLockName("NODE1.CFG")));
}

}  // namespace
}  // namespace vexlor::dos
