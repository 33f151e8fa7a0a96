// The built vexlor against hostile input and against itself: random and
// oversized host files, and many builders writing the same menus at once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "host_tree.h"
#include "program.h"
#include "temp_tree.h"

namespace vexlor {
namespace {

using hostfiles::Conference;
using hostfiles::FileArea;
using testing::HostTree;

const std::set<std::string> kTrapLines = {
    "Bad file name or number", "File not found", "The drive name you specified was not correct.",
    "The drive you named is unavailable.", "The drive was not ready. Check the drive!",
    "An unexpected FATAL error has occurred."};

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Under an emulator a run's peak is the emulator's too: the peak of a run
// that stops at once, on an empty folder, is added to each memory bound.
long EmulatorKiB() {
#ifdef VEXLOR_TEST_LAUNCHER
  static const long kib = testing::RunProgram(VEXLOR_BINARY, {}, testing::TempTree().root()).peakKiB;
  return kib;
#else
  return 0;
#endif
}

std::string LastLine(const std::string& output) {
  std::string body = output.substr(0, output.size() - 2);
  return body.substr(body.rfind("\r\n") + 2);
}

class RobustnessTest : public ::testing::Test {
 protected:
  HostTree host;
  std::mt19937 rng{12345};

  testing::ProgramResult Vexlor(const std::vector<std::string>& args = {}) {
    return testing::RunProgram(VEXLOR_BINARY, args, host.tree().root(),
                               {"VEXLOR_DRIVE_C=" + host.tree().root()});
  }

  // A run that ends either normally or with one of the trap's lines, every
  // line complete, and within a modest memory bound.
  void ExpectOrderlyEnd(const testing::ProgramResult& r, const std::string& label) {
    ASSERT_TRUE(r.status == 0 || r.status == 2) << label << " status " << r.status;
    ASSERT_GE(r.output.size(), 2u) << label;
    EXPECT_EQ(r.output.substr(r.output.size() - 2), "\r\n") << label;
    if (r.status == 2) {
      EXPECT_TRUE(kTrapLines.count(LastLine(r.output))) << label << ": " << LastLine(r.output);
    }
    // Standard error: warnings and debug lines, and after a failure one
    // line of its own that says what went wrong, last.
    ASSERT_TRUE(r.errors.empty() || r.errors.back() == '\n') << label << ": " << r.errors;
    size_t failures = 0;
    for (size_t at = 0; at < r.errors.size();) {
      size_t end = r.errors.find('\n', at);
      std::string line = r.errors.substr(at, end - at);
      at = end + 1;
      EXPECT_TRUE(line.starts_with("vexlor: ")) << label << ": " << line;
      if (line.starts_with("vexlor: warning: ") || line.starts_with("vexlor: debug: ")) continue;
      ++failures;
      EXPECT_EQ(at, r.errors.size()) << label << ": the failure's line is not last: " << r.errors;
    }
    EXPECT_EQ(failures, r.status == 0 ? 0u : 1u) << label << ": " << r.errors;
    EXPECT_LT(r.peakKiB, 32 * 1024 + EmulatorKiB()) << label;
  }
};

TEST_F(RobustnessTest, RandomConfigurationNodeAndUserFiles) {
  for (int round = 0; round < 12; ++round) {
    std::string config = RandomBytes(rng, 259);
    config[0] = 2;
    config[1] = 0;
    host.tree().Write("vexlor.cfg", config);
    auto r = Vexlor({"DEBUG"});
    ExpectOrderlyEnd(r, "random configuration " + std::to_string(round));
  }
  host.WriteConfig();
  host.WriteConferences({{0, 1, "A", ""}, {0, 0, "B", ""}});
  host.WriteFileAreas({{0, 1, "C"}});
  for (int round = 0; round < 12; ++round) {
    host.tree().Write("bbs/node1/QUAREL.SYS", RandomBytes(rng, 1 + rng() % 3000));
    host.tree().Write("bbs/mwork/USERS.SUP", RandomBytes(rng, rng() % 100));
    ExpectOrderlyEnd(Vexlor(), "noise " + std::to_string(round));
  }
}

TEST_F(RobustnessTest, RandomCatalogRecords) {
  host.WriteConfig();
  host.WriteNode(1, "100");
  for (int round = 0; round < 12; ++round) {
    host.tree().Write("bbs/mwork/MCONF.DAT", RandomBytes(rng, 256 * (rng() % 20)));
    host.tree().Write("bbs/mwork/FAREA.DAT", RandomBytes(rng, 1280 * (rng() % 20)));
    auto r = Vexlor();
    ExpectOrderlyEnd(r, "random catalog " + std::to_string(round));
  }
}

// Random levels, restrictions, flags and names with their NUL: each menu is
// checked against the rule computed here, independently of the builder.
TEST_F(RobustnessTest, RandomCatalogsGiveTheMenuTheRuleSays) {
  for (int round = 0; round < 8; ++round) {
    std::vector<Conference> conferences(rng() % 40);
    for (auto& c : conferences) {
      c.level = static_cast<int16_t>(rng());
      c.restricted = static_cast<uint16_t>(rng() % 4 == 0 ? rng() : rng() % 3);
      c.name = RandomBytes(rng, rng() % 41);
      std::replace(c.name.begin(), c.name.end(), '\0', 'x');
    }
    hostfiles::UserFlags flags;
    for (size_t i = 0; i < conferences.size(); ++i) flags.conference.push_back(static_cast<uint16_t>(rng() % 3));
    int16_t callerLevel = static_cast<int16_t>(rng());
    host.WriteConferences(conferences);
    host.WriteFileAreas({});
    host.WriteUsers({flags});
    host.WriteNode(1, std::to_string(callerLevel));
    host.WriteConfig();
    auto r = Vexlor({"F"});
    ASSERT_EQ(r.status, 0) << r.output;

    std::vector<std::pair<std::string, std::string>> listed;  // number, name
    for (size_t i = 0; i < conferences.size(); ++i) {
      if (!hostfiles::IsListed(conferences[i].level, conferences[i].restricted, flags.conference[i], callerLevel)) continue;
      std::string name = conferences[i].name;
      name.erase(name.find_last_not_of(' ') + 1);
      listed.emplace_back(std::to_string(i + 1), name);
    }
    std::string expected;
    size_t rows = (listed.size() + 1) / 2;
    for (size_t row = 0; row < rows; ++row) {
      expected += testing::MenuEntry("@X0E", listed[row].first, "@X0B", listed[row].second);
      if (row + rows < listed.size()) {
        expected += testing::MenuEntry("@X0E", listed[row + rows].first, "@X0B", listed[row + rows].second) + "\r\n";
      }
    }
    EXPECT_EQ(host.Menu("MSG" + std::to_string(callerLevel) + ".BBS"), expected) << "round " << round;
  }
}

TEST_F(RobustnessTest, OversizedAndShortFiles) {
  host.WriteConfig();
  host.WriteConferences({{0, 1, "Restricted", ""}, {0, 0, "Open", ""}});
  host.WriteFileAreas({});
  host.WriteNode(3, "20");
  host.tree().Write("bbs/mwork/USERS.SUP", std::string(25, '\x01'));  // caller 3's block is past the end
  auto r = Vexlor({"F"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(host.Menu("MSG20.BBS"), testing::MenuEntry("@X0E", "2", "@X0B", "Open"));

  // A node file of one 100 MB line: line 2 is missing.
  // Written in pieces: a child forked from a large test process would count
  // the parent's pages in its own peak.
  {
    std::ofstream big(host.tree().Path("bbs/node1/QUAREL.SYS"), std::ios::binary);
    std::string piece(1 << 20, '7');
    for (int i = 0; i < 100; ++i) big << piece;
  }
  r = Vexlor();
  EXPECT_EQ(LastLine(r.output), "An unexpected FATAL error has occurred.");
  EXPECT_EQ(r.status, 2);
  EXPECT_LT(r.peakKiB, 16 * 1024 + EmulatorKiB());

  // A level text of 10,000 characters names no file the host can make.
  host.WriteNode(1, std::string(10000, '9'));
  r = Vexlor({"F"});
  std::string tail = "Building conference listing.......\r\nAn unexpected FATAL error has occurred.\r\n";
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(host.tree().List("bbs/display"), "MSG20.BBS");
}

TEST_F(RobustnessTest, ManyBuildersAndAReaderAtOnce) {
  // Sixteen callers of the same level at sixteen nodes, each allowed a
  // different restricted conference, so every run writes its own menu.
  constexpr int kRuns = 16;
  std::vector<Conference> conferences;
  for (int i = 0; i < kRuns; ++i) conferences.push_back({0, 1, "Conference of user " + std::to_string(i + 1), ""});
  conferences.push_back({0, 0, std::string(40, 'L'), ""});  // long enough that a cut-off file shows
  std::vector<hostfiles::UserFlags> users(kRuns);
  std::set<std::string> complete;
  for (int i = 0; i < kRuns; ++i) {
    users[i].conference.assign(kRuns + 1, 0);
    users[i].conference[i] = 1;
    host.tree().Write("bbs/node" + std::to_string(i + 1) + "/QUAREL.SYS", hostfiles::NodeFileFor(i + 1, "20"));
    config::SetTextField(host.config.nodeDirectory, "C:\\BBS\\NODE" + std::to_string(i + 1));
    host.WriteConfig("NODE" + std::to_string(i + 1) + ".CFG");
    complete.insert(testing::MenuEntry("@X0E", std::to_string(i + 1), "@X0B", conferences[i].name) +
                    testing::MenuEntry("@X0E", std::to_string(kRuns + 1), "@X0B", conferences[kRuns].name) + "\r\n");
  }
  host.WriteConferences(conferences);
  host.WriteFileAreas({});
  host.WriteUsers(users);

  std::atomic<bool> running{true};
  std::set<std::string> seen;
  std::thread reader([&] {
    while (running) {
      if (host.tree().Exists("bbs/display/MSG20.BBS")) {
        try {
          seen.insert(host.Menu("MSG20.BBS"));
        } catch (const std::exception&) {
          // renamed away between the test and the open: try again
        }
      }
    }
  });
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> builders;
    std::vector<testing::ProgramResult> results(kRuns);
    for (int i = 0; i < kRuns; ++i) {
      builders.emplace_back([&, i] { results[i] = Vexlor({"NODE" + std::to_string(i + 1) + ".CFG", "F"}); });
    }
    for (auto& t : builders) t.join();
    for (const auto& r : results) ASSERT_EQ(r.status, 0) << r.output << r.errors;
  }
  running = false;
  reader.join();
  seen.insert(host.Menu("MSG20.BBS"));
  for (const std::string& menu : seen) EXPECT_TRUE(complete.count(menu)) << menu.size() << " bytes: " << menu;
  EXPECT_EQ(host.tree().List("bbs/display"), "MSG20.BBS");  // no temporary file left
}

}  // namespace
}  // namespace vexlor
