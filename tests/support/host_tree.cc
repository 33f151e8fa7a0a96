/*
 * Builds the folders and data files a builder run reads, inside a temporary tree that stands for
 * drive C:. The writers encode their records and put them at fixed places under bbs.
 * WriteConferences and WriteFileAreas also note how many records they wrote, and WriteUsers needs
 * both counts, so it comes after them.
 */
#include "host_tree.h"

#include "config_records.h"
#include "dos/text_field.h"

namespace vexlor::testing {

HostTree::HostTree() {
  tree_.MakeDir("bbs/mwork");
  tree_.MakeDir("bbs/node1");
  tree_.MakeDir("bbs/display");
  fs_ = dos::MakeHostFileSystem(env());
  commandLineFs_ = dos::MakeCommandLineFileSystem(env());
}

config::ConfigRecord HostTree::DefaultConfig() {
  return MakeRecord({.main = "C:\\BBS", .node = "C:\\BBS\\NODE1", .display = "C:\\BBS", .colours = {14, 11, 13, 12}});
}

dos::EnvLookup HostTree::env() const {
  // The root is captured by value, so the lookup stays valid without this object. Names other than
  // the drive variable give an empty string.
  std::string root = tree_.root();
  return [root](const std::string& name) { return name == "VEXLOR_DRIVE_C" ? root : std::string(); };
}

std::string HostTree::CommandLinePath(const std::string& relative) const {
#ifdef _WIN32
  return tree_.Path(relative);
#else
  std::string dosPath = "C:\\" + relative;
  // "bbs/mwork" becomes C:\bbs\mwork.
  std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
  return dosPath;
#endif
}

void HostTree::WriteConfig(const std::string& name) {
  config::RecordBytes bytes = config::EncodeConfigRecord(config);
  tree_.Write(name, std::string_view(bytes.data(), bytes.size()));
}

void HostTree::WriteNode(int userNumber, const std::string& levelText) {
  tree_.Write("bbs/node1/QUAREL.SYS", hostfiles::NodeFileFor(userNumber, levelText));
}

void HostTree::WriteConferences(const std::vector<hostfiles::Conference>& conferences) {
  conferences_ = conferences.size();
  tree_.Write("bbs/mwork/MCONF.DAT", hostfiles::ConferenceFile(conferences));
}

void HostTree::WriteFileAreas(const std::vector<hostfiles::FileArea>& areas) {
  areas_ = areas.size();
  tree_.Write("bbs/mwork/FAREA.DAT", hostfiles::FileAreaFile(areas));
}

void HostTree::WriteUsers(const std::vector<hostfiles::UserFlags>& users) {
  // A count is 0 if its file has not been written yet.
  tree_.Write("bbs/mwork/USERS.SUP", hostfiles::UsersFile(users, conferences_, areas_));
}

}  // namespace vexlor::testing
