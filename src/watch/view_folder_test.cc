#include "watch/view_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_tree.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {
namespace {

namespace stdfs = std::filesystem;

struct ViewFolderTest : ::testing::Test {
  void SetUp() override {
    tree.MakeDir("DISPLAY");
    tree.MakeDir("VEXLOR");
    view = ViewPathsFor(tree.Path("VEXLOR/NODE1.CFG"));
  }
  void MakeView() {
    stdfs::create_directories(view.menus);
    stdfs::create_directories(view.shared);
  }
  std::string Own(const std::string& name) const { return view.menus + "/" + name; }
  // "link -> target", "file" or "absent".
  std::string Entry(const std::string& name) const {
    std::error_code ec;
    auto status = stdfs::symlink_status(Own(name), ec);
    if (!stdfs::exists(status)) return "absent";
    if (stdfs::is_symlink(status)) return "link -> " + stdfs::read_symlink(Own(name)).string();
    return stdfs::is_regular_file(status) ? "file" : "other";
  }
  ViewUpkeep Update() { return KeepViewFolder(view, tree.Path("DISPLAY"), ViewForm::kNamespace); }

  testing::TempTree tree;
  ViewPaths view;
};

TEST_F(ViewFolderTest, PathsFollowFromTheConfiguration) {
  EXPECT_EQ(view.folder, tree.Path("VEXLOR/NODE1.CFG.view"));
  EXPECT_EQ(view.menus, view.folder + "/display");
  EXPECT_EQ(view.shared, view.folder + "/shared");
  EXPECT_EQ(view.marker, view.folder + "/run.lock");
}

TEST_F(ViewFolderTest, LinksFollowTheSharedFolderAndTheNodesOwnMenusWin) {
  MakeView();
  for (const char* name : {"NEWS.BBS", "msg20.bbs", "WRONG.BBS", ".MSG20.BBS.a1b2c3"}) tree.Write("DISPLAY/" + std::string(name), "shared");
  tree.MakeDir("DISPLAY/ART");
  tree.Write("VEXLOR/NODE1.CFG.view/display/MSG20.BBS", "own");
  stdfs::create_symlink(view.shared + "/GONE.BBS", Own("GONE.BBS"));
  stdfs::create_symlink("/elsewhere/WRONG.BBS", Own("WRONG.BBS"));
  stdfs::create_symlink(view.shared + "/x", Own(".vexlor-link-99-0"));  // left by an upkeep cut short

  ViewUpkeep first = Update();
  EXPECT_EQ(first.error, "");
  struct Want {
    const char* name;
    std::string entry;
  } wants[] = {
      {"NEWS.BBS", "link -> " + view.shared + "/NEWS.BBS"},
      {"ART", "link -> " + view.shared + "/ART"},
      {"WRONG.BBS", "link -> /elsewhere/WRONG.BBS"},  // not made by the service: left, and it hides the shared one
      {"MSG20.BBS", "file"},      // its own, untouched
      {"msg20.bbs", "absent"},    // hidden by its own in another case
      {".MSG20.BBS.a1b2c3", "absent"},  // a builder's temporary file
      {"GONE.BBS", "absent"},
      {".vexlor-link-99-0", "absent"},
  };
  for (const Want& w : wants) EXPECT_EQ(Entry(w.name), w.entry) << w.name;
  EXPECT_EQ(tree.Read("VEXLOR/NODE1.CFG.view/display/MSG20.BBS"), "own");
  EXPECT_EQ(first.added, 2);
  EXPECT_EQ(first.removed, 2);

  ViewUpkeep again = Update();
  EXPECT_EQ(again.added + again.removed, 0) << "up to date already";

  // The own menu goes: the shared one of that name shows through again.
  stdfs::remove(Own("MSG20.BBS"));
  stdfs::remove(tree.Path("DISPLAY/NEWS.BBS"));
  ViewUpkeep later = Update();
  EXPECT_EQ(Entry("msg20.bbs"), "link -> " + view.shared + "/msg20.bbs");
  EXPECT_EQ(Entry("NEWS.BBS"), "absent");
  EXPECT_EQ(later.added, 1);
  EXPECT_EQ(later.removed, 1);
}

// What the view's folders hold is outside input: a link is never followed,
// and nothing but links of the service's own is removed.
TEST_F(ViewFolderTest, PlantedLinksAreNeverFollowed) {
  tree.Write("DISPLAY/NEWS.BBS", "shared");
  tree.Write("VICTIM/KEEP.TXT", "keep");

  // The node's own folder swapped for a link to another folder.
  stdfs::create_directories(view.folder);
  stdfs::create_directory_symlink(tree.Path("VICTIM"), view.menus);
  ViewUpkeep swapped = Update();
  EXPECT_NE(swapped.error.find("cannot open the view's own folder " + view.menus), std::string::npos)
      << swapped.error;
  EXPECT_EQ(tree.List("VICTIM"), "KEEP.TXT");

  // The view folder itself a link.
  stdfs::remove(view.menus);
  stdfs::remove(view.folder);
  stdfs::create_directory_symlink(tree.Path("VICTIM"), view.folder);
  EXPECT_NE(Update().error, "");
  std::string problem;
  EXPECT_EQ(ReadViewState(view, &problem), ViewState::kNone);
  EXPECT_NE(problem.find("is not a folder (a link or a file)"), std::string::npos) << problem;
  EXPECT_EQ(tree.List("VICTIM"), "KEEP.TXT");

  // A link in the own folder under a shared name, to a file elsewhere: not
  // the service's, so it stays as it is, and the file it names too.
  stdfs::remove(view.folder);
  MakeView();
  stdfs::create_symlink(tree.Path("VICTIM/KEEP.TXT"), Own("NEWS.BBS"));
  EXPECT_EQ(Update().error, "");
  EXPECT_EQ(Entry("NEWS.BBS"), "link -> " + tree.Path("VICTIM/KEEP.TXT"));
  EXPECT_EQ(tree.Read("VICTIM/KEEP.TXT"), "keep");
}

TEST_F(ViewFolderTest, TheStateComesFromTheFolderAndTheLockOfALiveRun) {
  EXPECT_EQ(ReadViewState(view), ViewState::kNone);
  MakeView();
  EXPECT_EQ(ReadViewState(view), ViewState::kIdle);
  int fd = open(view.marker.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadViewState(view), ViewState::kIdle) << "a marker nobody holds";
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(ReadViewState(view), ViewState::kLive);
  EXPECT_EQ(ReadViewState(view), ViewState::kLive) << "looking takes nothing from the run";
  close(fd);
  EXPECT_EQ(ReadViewState(view), ViewState::kIdle) << "the run ended, however it ended";

  // A FIFO in the marker's place is refused at once, never waited on.
  stdfs::remove(view.marker);
  ASSERT_EQ(mkfifo(view.marker.c_str(), 0644), 0);
  std::string problem;
  EXPECT_EQ(ReadViewState(view, &problem), ViewState::kIdle);
  EXPECT_NE(problem.find("is not a file"), std::string::npos) << problem;
}

}  // namespace
}  // namespace vexlor::watch
