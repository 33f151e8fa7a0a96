#include "watch/view_upkeep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dos/host_folder.h"
#include "temp_tree.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace vexlor::watch {
namespace {

namespace stdfs = std::filesystem;

// A drive view's folder beside a shared display directory, the upkeep run
// as the service runs it: what the node's emulator reads at each name.
struct DriveView {
  // `sharedAt`: where the shared display directory lies, when not beside
  // the view (on another volume, say).
  explicit DriveView(const std::string& sharedAt = "") {
    shared = sharedAt.empty() ? tree.Path("DISPLAY") : sharedAt;
    stdfs::create_directories(shared);
    tree.MakeDir("VEXLOR");
    view = ViewPathsFor(Native(tree.Path("VEXLOR/NODE1.CFG")));
    EXPECT_EQ(MakeViewFolders(view), "");
  }
  ~DriveView() {
    std::error_code ignored;
    if (shared != tree.Path("DISPLAY")) stdfs::remove_all(shared, ignored);
  }
  static std::string Native(std::string path) {
#ifdef _WIN32
    for (char& c : path) c = c == '/' ? '\\' : c;
#endif
    return path;
  }
  std::string Shared(const std::string& name) const { return Native(shared + "/" + name); }
  std::string Own(const std::string& name) const { return Native(view.menus + "/" + name); }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(stdfs::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Written under another name and renamed over the old file, as an editor
  // saves: another file under the same name.
  static void Replace(const std::string& path, const std::string& bytes) {
    Put(path + "~", bytes);
    stdfs::rename(path + "~", path);
  }
  // What the emulator reads at the name, or "absent".
  std::string Seen(const std::string& name) const {
    std::error_code ec;
    if (!stdfs::exists(stdfs::path(Own(name)), ec)) return "absent";
    std::ifstream in(stdfs::path(Own(name)), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ViewUpkeep Keep() { return KeepViewFolder(view, shared, ViewForm::kDrive); }

  testing::TempTree tree;
  std::string shared;
  ViewPaths view;
};

// Names that differ in case alone are one name on Windows, two elsewhere.
#ifdef _WIN32
constexpr char kOtherCaseOfOwnMenu[] = "this node's menu";
#else
constexpr char kOtherCaseOfOwnMenu[] = "absent";
#endif

#ifdef _WIN32
// A folder on another volume than the test's temporary folder: wine's view
// of a memory file system; none elsewhere.
std::string OtherVolume() {
  std::error_code ec;
  std::string other = "Z:\\dev\\shm";
  return stdfs::is_directory(other, ec) ? other + "\\vexlor-upkeep-" + std::to_string(GetCurrentProcessId()) : "";
}

#endif

// Where the test's shared folder lies: beside the view, and on Windows on
// another volume too, where no hard link can be made.
std::vector<std::string> SharedFolders() {
#ifdef _WIN32
  if (!OtherVolume().empty()) return {"", OtherVolume()};
#endif
  return {""};
}

struct Case {
  const char* what;
  std::function<void(DriveView&)> change;  // after the first upkeep
  std::vector<std::pair<std::string, std::string>> seen;
};

// Every change of the shared folder reaches the view, and what the service
// did not make there stays as it is, whatever its name.
const Case kCases[] = {
    {"a shared file added", [](DriveView& v) { v.Put(v.Shared("LATE.BBS"), "late"); }, {{"LATE.BBS", "late"}}},
    {"a shared file changed in place", [](DriveView& v) { v.Put(v.Shared("NEWS.BBS"), "new news, longer"); },
     {{"NEWS.BBS", "new news, longer"}}},
    {"a shared file replaced", [](DriveView& v) { v.Replace(v.Shared("NEWS.BBS"), "replaced"); },
     {{"NEWS.BBS", "replaced"}}},
    {"a shared file removed", [](DriveView& v) { stdfs::remove(v.Shared("NEWS.BBS")); }, {{"NEWS.BBS", "absent"}}},
    {"the node's own menu hides the shared one of its name, in any case",
     [](DriveView& v) {
       v.Put(v.Shared("msg20.bbs"), "another node's menu");
       v.Put(v.Own("MSG20.BBS"), "this node's menu");
     },
     {{"MSG20.BBS", "this node's menu"}, {"msg20.bbs", kOtherCaseOfOwnMenu}, {"NEWS.BBS", "old news"}}},
    {"a file the service did not make under a shared name stays, the shared file changed or not",
     [](DriveView& v) {
       stdfs::remove(v.Own("NEWS.BBS"));
       v.Put(v.Own("NEWS.BBS"), "the host's own");
       v.Replace(v.Shared("NEWS.BBS"), "replaced");
     },
     {{"NEWS.BBS", "the host's own"}}},
    {"a file the service did not make stays when the shared file of its name goes",
     [](DriveView& v) {
       v.Put(v.Own("DOOR.DAT"), "the host's own");
       v.Put(v.Shared("DOOR.DAT"), "shared");
       stdfs::remove(v.Shared("DOOR.DAT"));
     },
     {{"DOOR.DAT", "the host's own"}}},
    {"temporary files of the shared folder are no DOS names",
     [](DriveView& v) { v.Put(v.Shared(".NEWS.BBS.a1b2c3"), "half written"); }, {{".NEWS.BBS.a1b2c3", "absent"}}},
};

TEST(ViewUpkeepTest, TheViewFollowsTheSharedFolderAndLeavesWhatItDidNotMake) {
  for (const std::string& at : SharedFolders()) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(at.empty() ? "beside the view" : at);
      DriveView v(at);
      v.Put(v.Shared("NEWS.BBS"), "old news");
      ViewUpkeep first = v.Keep();
      EXPECT_EQ(first.error, "") << c.what;
      EXPECT_EQ(v.Seen("NEWS.BBS"), "old news") << c.what;
      c.change(v);
      ViewUpkeep later = v.Keep();
      EXPECT_EQ(later.error, "") << c.what;
      for (const auto& [name, want] : c.seen) EXPECT_EQ(v.Seen(name), want) << c.what << ": " << name;
      ViewUpkeep again = v.Keep();
      EXPECT_EQ(again.added + again.renewed + again.removed, 0) << c.what << ": up to date already";
    }
  }
}

#ifndef _WIN32
// A link of the view's folder is never followed: one planted there stays,
// under a shared name or not, and what it names is never written; the
// view's own folder swapped for a link is not used at all.
TEST(ViewUpkeepTest, LinksPlantedInTheViewAreLeftAndNeverFollowed) {
  DriveView v;
  v.Put(v.Shared("NEWS.BBS"), "shared");
  v.Put(v.Shared("LATE.BBS"), "late");
  v.tree.Write("VICTIM/KEEP.TXT", "keep");
  stdfs::create_symlink(v.tree.Path("VICTIM/KEEP.TXT"), v.Own("NEWS.BBS"));
  stdfs::create_symlink(v.tree.Path("VICTIM"), v.Own("ELSEWHERE"));
  EXPECT_EQ(v.Keep().error, "");
  EXPECT_EQ(stdfs::read_symlink(v.Own("NEWS.BBS")), v.tree.Path("VICTIM/KEEP.TXT"));
  EXPECT_EQ(stdfs::read_symlink(v.Own("ELSEWHERE")), v.tree.Path("VICTIM"));
  EXPECT_EQ(stdfs::read_symlink(v.Own("LATE.BBS")), v.Shared("LATE.BBS"))
      << "the links of a drive view name the shared file";
  EXPECT_EQ(v.tree.Read("VICTIM/KEEP.TXT"), "keep");
  EXPECT_EQ(v.tree.List("VICTIM"), "KEEP.TXT");

  stdfs::remove_all(v.view.menus);
  stdfs::create_directory_symlink(v.tree.Path("VICTIM"), v.view.menus);
  EXPECT_NE(v.Keep().error.find("cannot open the view's own folder"), std::string::npos);
  EXPECT_NE(MakeViewFolders(v.view).find("is not a folder (a link or a file)"), std::string::npos);
  EXPECT_EQ(v.tree.List("VICTIM"), "KEEP.TXT");
}

// A node whose emulator runs in a namespace's view while it has a drive
// view too (a --run that made one): the links go through shared/ while the
// namespace binds the shared folder there, and name it again after.
TEST(ViewUpkeepTest, LinksFollowTheFormTheViewIsSeenIn) {
  DriveView v;
  v.Put(v.Shared("NEWS.BBS"), "shared");
  v.Keep();
  ViewUpkeep namespaced = KeepViewFolder(v.view, v.shared, ViewForm::kNamespace);
  EXPECT_EQ(namespaced.renewed, 1);
  EXPECT_EQ(stdfs::read_symlink(v.Own("NEWS.BBS")), v.view.shared + "/NEWS.BBS");
  EXPECT_EQ(v.Keep().renewed, 1);
  EXPECT_EQ(stdfs::read_symlink(v.Own("NEWS.BBS")), v.Shared("NEWS.BBS"));
}
#else
std::optional<dos::FileStamp> Stamp(const std::string& path) { return dos::StampAt(path); }

bool SameFile(const std::string& a, const std::string& b) {
  auto x = Stamp(a), y = Stamp(b);
  return x && y && x->device == y->device && x->file == y->file;
}

// On one volume the shared file is hard-linked: the same file, so a change
// in place is seen with no upkeep, and a replaced one is linked again.
TEST(ViewUpkeepTest, OnOneVolumeTheSharedFilesAreHardLinked) {
  DriveView v;
  v.Put(v.Shared("NEWS.BBS"), "old news");
  ASSERT_EQ(v.Keep().error, "");
  EXPECT_TRUE(SameFile(v.Own("NEWS.BBS"), v.Shared("NEWS.BBS")));
  v.Put(v.Shared("NEWS.BBS"), "changed");
  EXPECT_EQ(v.Seen("NEWS.BBS"), "changed") << "the same file";
  v.Replace(v.Shared("NEWS.BBS"), "replaced");
  EXPECT_EQ(v.Keep().renewed, 1);
  EXPECT_TRUE(SameFile(v.Own("NEWS.BBS"), v.Shared("NEWS.BBS")));
  // The record lost (what runs in the emulator can remove it): a hard link
  // is still known as the shared file itself, and recorded again.
  stdfs::remove(v.view.record);
  EXPECT_EQ(v.Keep().error, "");
  v.Replace(v.Shared("NEWS.BBS"), "again");
  EXPECT_EQ(v.Keep().renewed, 1);
  EXPECT_EQ(v.Seen("NEWS.BBS"), "again");
}

// Where the shared folder lies on another volume than the view, no hard link
// can be made: the view holds copies, renewed when the shared file changes.
TEST(ViewUpkeepTest, OnAnotherVolumeTheSharedFilesAreCopied) {
  if (OtherVolume().empty()) GTEST_SKIP() << "no second volume here";
  DriveView v(OtherVolume());
  v.Put(v.Shared("NEWS.BBS"), "old news");
  ASSERT_EQ(v.Keep().error, "");
  EXPECT_FALSE(SameFile(v.Own("NEWS.BBS"), v.Shared("NEWS.BBS"))) << "a copy";
  v.Put(v.Shared("NEWS.BBS"), "changed in place");
  EXPECT_EQ(v.Keep().renewed, 1);
  EXPECT_EQ(v.Seen("NEWS.BBS"), "changed in place");
}

// A copy that the emulator holds open without delete sharing cannot be
// replaced: the upkeep says so, asks to be tried again, keeps the others
// current, and puts it in place once it is let go. (A hard link held so
// holds the shared file itself, which then cannot be replaced either.)
TEST(ViewUpkeepTest, ACopyHeldOpenIsRenewedOnceLetGo) {
  if (OtherVolume().empty()) GTEST_SKIP() << "no second volume here";
  DriveView v(OtherVolume());
  v.Put(v.Shared("NEWS.BBS"), "old news");
  v.Put(v.Shared("MENU.BBS"), "menu");
  v.Keep();
  HANDLE held = CreateFileW(stdfs::path(v.Own("NEWS.BBS")).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  v.Replace(v.Shared("NEWS.BBS"), "replaced");
  v.Replace(v.Shared("MENU.BBS"), "new menu");
  ViewUpkeep blocked = v.Keep();
  CloseHandle(held);
  EXPECT_TRUE(blocked.retry) << blocked.error;
  EXPECT_NE(blocked.error.find("another program holds it open"), std::string::npos) << blocked.error;
  EXPECT_EQ(v.Seen("MENU.BBS"), "new menu");
  EXPECT_EQ(v.Keep().error, "");
  EXPECT_EQ(v.Seen("NEWS.BBS"), "replaced");
  for (const auto& entry : stdfs::directory_iterator(v.view.menus)) {
    EXPECT_FALSE(dos::IsTemporaryName(entry.path().filename().string())) << entry.path() << " was left";
  }
}
#endif

}  // namespace
}  // namespace vexlor::watch
