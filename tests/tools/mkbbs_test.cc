// mkbbs run as a program: the files it writes have the host's exact layouts,
// and its summary agrees with the flags and levels in those files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "config/config_record.h"
#include "program_runner.h"
#include "temp_tree.h"

namespace vexlor::testing {
namespace {

ProgramResult Mkbbs(const TempTree& tree, std::vector<std::string> args) {
  // The record goes into the tree's root unless a test says otherwise.
  args.insert(args.begin(), {"--config", tree.Path("VEXLOR.CFG")});
  return RunProgram(ProgramPath("mkbbs"), args, tree.root());
}

uint16_t Word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::string NulText(const std::string& bytes, size_t offset) {
  return std::string(bytes.c_str() + offset);  // stops at the field's NUL
}

std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = bytes.find("\r\n", start)) != std::string::npos) {
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, bytes.size()) << "text after the last CR LF";
  return lines;
}

// "user 3 conferences 27 areas 38 level 50" -> {3: {27, 38, 50}}
struct Expected { long conferences, areas; std::string level; };
std::map<long, Expected> SummaryUsers(const std::string& out, const std::string& key = "user") {
  std::map<long, Expected> users;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, c, a, l;
    long number;
    Expected e;
    if (words >> word && word == key && words >> number >> c >> e.conferences >> a >> e.areas >> l) {
      std::getline(words, e.level);
      e.level.erase(0, 1);
      users[number] = e;
    }
  }
  return users;
}

TEST(MkbbsTest, DefaultTreeHasExactLayouts) {
  TempTree tree;
  ProgramResult r = Mkbbs(tree, {"--summary", "bbs"});
  ASSERT_EQ(r.status, 0) << r.errors;
  // The host's own form of each path: backslashes on Windows.
  std::filesystem::path root = std::filesystem::canonical(tree.root());
  auto at = [&root](const char* relative) { return (root / relative).make_preferred().string(); };
  EXPECT_EQ(r.errors, "mkbbs: made folder " + at("bbs") + "\n"
                      "mkbbs: made folder " + at("bbs/MWORK") + "\n"
                      "mkbbs: made folder " + at("bbs/NODE1") + "\n"
                      "mkbbs: made folder " + at("bbs/DISPLAY") + "\n"
                      "mkbbs: wrote " + at("bbs/MWORK/MCONF.DAT") + "\n"
                      "mkbbs: wrote " + at("bbs/MWORK/FAREA.DAT") + "\n"
                      "mkbbs: wrote " + at("bbs/MWORK/USERS.SUP") + "\n"
                      "mkbbs: wrote " + at("bbs/NODE1/QUAREL.SYS") + "\n"
                      "mkbbs: wrote " + at("VEXLOR.CFG") + "\n");
  EXPECT_EQ(tree.List("bbs"), "DISPLAY MWORK NODE1");
  EXPECT_EQ(tree.List("bbs/MWORK"), "FAREA.DAT MCONF.DAT USERS.SUP");
  EXPECT_EQ(tree.List("bbs/DISPLAY"), "");

  std::string conferences = tree.Read("bbs/MWORK/MCONF.DAT");
  std::string areas = tree.Read("bbs/MWORK/FAREA.DAT");
  std::string users = tree.Read("bbs/MWORK/USERS.SUP");
  EXPECT_EQ(conferences.size(), 30u * 256);
  EXPECT_EQ(areas.size(), 40u * 1280);
  EXPECT_EQ(users.size(), 6u * (10 * 30 + 2 * 40));
  EXPECT_NE(r.output.find("user-block 380\n"), std::string::npos) << r.output;

  // Fields where the host keeps them: a conference and a file area read at
  // their offsets, names ended by NUL inside their 41 bytes.
  EXPECT_EQ(NulText(conferences, 0 * 256 + 20), "Main Board");
  EXPECT_EQ(NulText(conferences, 10 * 256 + 61), "StarNet");
  bool longName = false;
  for (size_t k = 0; k < 30; ++k) {
    EXPECT_NE(conferences.substr(k * 256 + 20, 41).find('\0'), std::string::npos);
    EXPECT_NE(conferences.substr(k * 256 + 61, 41).find('\0'), std::string::npos);
    longName |= NulText(conferences, k * 256 + 20).size() > 32;
  }
  EXPECT_TRUE(longName);
  EXPECT_EQ(NulText(areas, 0 * 1280 + 6), "New Uploads");
  EXPECT_EQ(Word(areas, 33 * 1280 + 0), 50);  // Beta Releases, level 50,
  EXPECT_EQ(Word(areas, 33 * 1280 + 4), 1);   // restricted

  // The node file: 20 lines, the caller's user number and level.
  std::vector<std::string> node = CrLfLines(tree.Read("bbs/NODE1/QUAREL.SYS"));
  ASSERT_EQ(node.size(), 20u);
  EXPECT_EQ(node[0], "4");
  EXPECT_EQ(node[3], "20");

  std::string record = tree.Read("VEXLOR.CFG");
  ASSERT_EQ(record.size(), config::kRecordSize);
  config::RecordBytes bytes;
  std::copy(record.begin(), record.end(), bytes.begin());
  config::ConfigRecord c = config::DecodeConfigRecord(bytes);
  EXPECT_EQ(c.signature, 2);
  EXPECT_EQ(config::FieldText(c.mainDirectory), config::FieldText([] {
              config::TextField f; config::SetTextField(f, "C:\\"); return f; }()));
  EXPECT_EQ(c.clearScreen, 1);
  for (int16_t colour : {c.confNumberColour, c.confTextColour, c.fileNumberColour, c.fileTextColour}) {
    EXPECT_TRUE(colour >= 1 && colour <= 17) << colour;
  }
}

TEST(MkbbsTest, SummaryCountsFollowTheFlagsInTheFiles) {
  // Counted here from the raw files with the host's rule, for every user and
  // for the caller with a fractional level, in a made-up tree.
  TempTree tree;
  ProgramResult r = Mkbbs(tree, {"--summary", "--conferences", "120", "--areas", "300",
                                 "--users", "9", "--seed", "42", "--caller", "7",
                                 "--level", "25.5", "bbs"});
  ASSERT_EQ(r.status, 0) << r.errors;
  std::string conferences = tree.Read("bbs/MWORK/MCONF.DAT");
  std::string areas = tree.Read("bbs/MWORK/FAREA.DAT");
  std::string users = tree.Read("bbs/MWORK/USERS.SUP");
  const size_t nc = 120, na = 300, block = 10 * nc + 2 * na;
  ASSERT_EQ(users.size(), 9 * block);

  auto listed = [](int16_t level, uint16_t restricted, uint16_t flag, double callerLevel) {
    if (restricted == 1 && flag == 1) return true;
    if (restricted == 1 && flag == 0) return false;
    return level <= callerLevel;
  };
  auto count = [&](long user, double level) {
    std::pair<long, long> n{0, 0};
    size_t base = (user - 1) * block;
    for (size_t k = 0; k < nc; ++k) {
      uint16_t flag = user <= 9 ? Word(users, base + 10 * k + 2) : 0;
      n.first += listed(static_cast<int16_t>(Word(conferences, k * 256)),
                        Word(conferences, k * 256 + 10), flag, level);
    }
    for (size_t k = 0; k < na; ++k) {
      uint16_t flag = user <= 9 ? Word(users, base + 10 * nc + 2 * k) : 0;
      n.second += listed(static_cast<int16_t>(Word(areas, k * 1280)), Word(areas, k * 1280 + 4),
                         flag, level);
    }
    return n;
  };

  std::map<long, Expected> summary = SummaryUsers(r.output);
  ASSERT_EQ(summary.size(), 9u) << r.output;
  for (auto& [user, e] : summary) {
    auto [c, a] = count(user, std::stod(e.level));
    EXPECT_EQ(e.conferences, c) << "user " << user;
    EXPECT_EQ(e.areas, a) << "user " << user;
  }
  Expected caller = SummaryUsers(r.output, "caller").at(7);
  EXPECT_EQ(caller.level, "25.5");
  auto [c, a] = count(7, 25.5);
  EXPECT_EQ(caller.conferences, c);
  EXPECT_EQ(caller.areas, a);
  EXPECT_GT(c, 0);
  EXPECT_LT(c, 120);
}

TEST(MkbbsTest, LargestTreesTheBuilderTakes) {
  struct Case { const char* conferences; const char* areas; size_t block; };
  for (Case c : {Case{"3276", "0", 32760}, Case{"0", "16383", 32766}, Case{"0", "0", 0}}) {
    TempTree tree;
    ProgramResult r = Mkbbs(tree, {"--conferences", c.conferences, "--areas", c.areas,
                                   "--users", "2", "--names", "sorted", "bbs"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(tree.Read("bbs/MWORK/MCONF.DAT").size(), std::stoul(c.conferences) * 256);
    EXPECT_EQ(tree.Read("bbs/MWORK/FAREA.DAT").size(), std::stoul(c.areas) * 1280);
    EXPECT_EQ(tree.Read("bbs/MWORK/USERS.SUP").size(), 2 * c.block);
  }
}

TEST(MkbbsTest, OversizeBlockIsRefusedUnlessAllowed) {
  TempTree tree;
  // 10 x 3276 + 2 x 4 = 32768, one byte over.
  ProgramResult r = Mkbbs(tree, {"--conferences", "3276", "--areas", "4", "bbs"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("32767"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("--allow-oversize"), std::string::npos) << r.errors;
  EXPECT_FALSE(tree.Exists("bbs"));
  r = Mkbbs(tree, {"--conferences", "3276", "--areas", "4", "--users", "1", "--allow-oversize", "bbs"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(tree.Read("bbs/MWORK/USERS.SUP").size(), 32768u);
}

TEST(MkbbsTest, BadOptionsAreRefusedWithAMessage) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                  // no folder
      {"--conferences", "x", "bbs"},
      {"--areas", "-1", "bbs"},
      {"--users", "70000", "bbs"},
      {"--seed", "", "bbs"},
      {"--caller", "1.5", "bbs"},
      {"--names", "shuffled", "bbs"},
      {"--colour", "bbs"},
      {"bbs", "extra"},
      {"--seed"},
      {"--nodes", "0", "bbs"},
      {"--nodes", "1000", "bbs"},
      {"--layout", "dos", "bbs"},
      {"--preset", "no-such-board", "bbs"},
      {"bbs", "--preset"},
      // Node 2 needs a second caller of the sysop's level: there is none.
      {"--nodes", "2", "--caller", "1", "bbs"},
  };
  for (const auto& args : cases) {
    TempTree tree;
    ProgramResult r = RunProgram(ProgramPath("mkbbs"), args, tree.root());
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(r.errors.starts_with("mkbbs: ")) << r.errors;
    EXPECT_EQ(tree.List(), "") << ::testing::PrintToString(args);
  }
  for (const char* option : {"--help", "-h", "--version"}) {
    TempTree tree;
    ProgramResult r = RunProgram(ProgramPath("mkbbs"), {option}, tree.root());
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_TRUE(r.output.starts_with(option[2] == 'v' ? "mkbbs " VEXLOR_VERSION "\nLicense: MIT\n"
                                                      : "Usage: mkbbs [OPTION]... DIR\n"))
        << r.output;
    EXPECT_EQ(tree.List(), "") << option;
  }
  // The usage names the three directories of the record it writes.
  std::string usage = RunProgram(ProgramPath("mkbbs"), {"--help"}).output;
  for (const char* dir : {"Main Quarel dir  C:\\\n", "Node dir           C:\\NODE1\n", "Display dir           C:\\DISPLAY\n",
                          "VEXLOR.CFG in the current folder", "--config PATH     where to write the record (default VEXLOR.CFG"}) {
    EXPECT_NE(usage.find(dir), std::string::npos) << dir;
  }
}

// Which entries a user's flags list at a level, read from the files.
std::vector<bool> ListedEntries(const TempTree& tree, const std::string& mwork, long user, double level) {
  std::string conferences = tree.Read(mwork + "/MCONF.DAT"), areas = tree.Read(mwork + "/FAREA.DAT");
  std::string users = tree.Read(mwork + "/USERS.SUP");
  size_t nc = conferences.size() / 256, na = areas.size() / 1280, base = (user - 1) * (10 * nc + 2 * na);
  auto listed = [level](uint16_t entryLevel, uint16_t restricted, uint16_t flag) {
    if (restricted == 1) return flag == 1;
    return static_cast<int16_t>(entryLevel) <= level;
  };
  std::vector<bool> entries;
  for (size_t k = 0; k < nc; ++k) {
    entries.push_back(listed(Word(conferences, k * 256), Word(conferences, k * 256 + 10), Word(users, base + 10 * k + 2)));
  }
  for (size_t k = 0; k < na; ++k) {
    entries.push_back(listed(Word(areas, k * 1280), Word(areas, k * 1280 + 4), Word(users, base + 10 * nc + 2 * k)));
  }
  return entries;
}

TEST(MkbbsTest, NodesUnderQuarelAsABoardIsSetUp) {
  TempTree tree;
  ProgramResult r = RunProgram(ProgramPath("mkbbs"), {"--nodes", "3", "--layout", "quarel", "--summary", "c"},
                               tree.root());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(tree.List(), "c");
  EXPECT_EQ(tree.List("c"), "QUAREL VEXLOR");
  EXPECT_EQ(tree.List("c/QUAREL"), "DISPLAY MWORK NODE1 NODE2 NODE3");
  EXPECT_EQ(tree.List("c/QUAREL/DISPLAY"), "");
  EXPECT_EQ(tree.List("c/VEXLOR"), "VEXLOR.CFG");

  // The record names the host under C:\QUAREL; the rest is as in the
  // default layout's record.
  std::string record = tree.Read("c/VEXLOR/VEXLOR.CFG");
  ASSERT_EQ(record.size(), config::kRecordSize);
  auto field = [&record](size_t offset) { return record.substr(offset, 81); };
  EXPECT_EQ(field(2), "C:\\QUAREL" + std::string(72, ' '));
  EXPECT_EQ(field(83), "C:\\QUAREL\\NODE1" + std::string(66, ' '));
  EXPECT_EQ(field(164), "C:\\QUAREL\\DISPLAY" + std::string(64, ' '));
  ASSERT_EQ(Mkbbs(tree, {"root"}).status, 0);
  EXPECT_EQ(record.substr(245), tree.Read("VEXLOR.CFG").substr(245));

  // Nodes 1 and 2: callers of one level whose grants list other entries.
  std::vector<long> users;
  std::vector<std::string> levels;
  for (const char* node : {"NODE1", "NODE2", "NODE3"}) {
    std::vector<std::string> lines = CrLfLines(tree.Read(std::string("c/QUAREL/") + node + "/QUAREL.SYS"));
    ASSERT_EQ(lines.size(), 20u) << node;
    users.push_back(std::stol(lines[0]));
    levels.push_back(lines[3]);
  }
  EXPECT_EQ(users[0], 4);
  EXPECT_NE(users[1], users[0]);
  EXPECT_EQ(levels[1], levels[0]);
  EXPECT_NE(ListedEntries(tree, "c/QUAREL/MWORK", users[0], 20), ListedEntries(tree, "c/QUAREL/MWORK", users[1], 20));
  EXPECT_NE(r.output.find("node 2 user " + std::to_string(users[1]) + " conferences "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("node 3 user " + std::to_string(users[2]) + " conferences "), std::string::npos) << r.output;
}

// The named boards the benchmarks and the profile's training share: each a
// line of its name and options, and --preset NAME those options in its
// place, so that options after it win.
TEST(MkbbsTest, APresetStandsForItsOptionsInItsPlace) {
  ProgramResult listed = RunProgram(ProgramPath("mkbbs"), {"--presets"});
  ASSERT_EQ(listed.status, 0) << listed.errors;
  std::map<std::string, std::vector<std::string>> presets;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    std::vector<std::string> options;
    while (words >> word) options.push_back(word);
    EXPECT_TRUE(presets.emplace(name, options).second) << "named twice: " << name;
  }
  ASSERT_TRUE(listed.output.starts_with("demo\n")) << listed.output;
  for (const char* name : {"areas-families", "areas-families-records", "mixed-families-records", "empty"}) {
    EXPECT_EQ(presets.count(name), 1u) << name;
  }

  TempTree tree;
  std::vector<std::string> options = presets["mixed-families-records"];
  options.insert(options.end(), {"--conferences", "20", "--areas", "30", "spelled"});
  ASSERT_EQ(Mkbbs(tree, options).status, 0);
  std::filesystem::rename(tree.Path("VEXLOR.CFG"), tree.Path("spelled.cfg"));
  ProgramResult r = Mkbbs(tree, {"--preset", "mixed-families-records", "--conferences", "20", "--areas", "30", "named"});
  ASSERT_EQ(r.status, 0) << r.errors;
  for (const char* file : {"MWORK/MCONF.DAT", "MWORK/FAREA.DAT", "MWORK/USERS.SUP", "NODE1/QUAREL.SYS"}) {
    EXPECT_EQ(tree.Read(std::string("named/") + file), tree.Read(std::string("spelled/") + file)) << file;
  }
  EXPECT_EQ(tree.Read("named/MWORK/MCONF.DAT").size(), 20u * 256);
  EXPECT_EQ(tree.Read("VEXLOR.CFG"), tree.Read("spelled.cfg"));
}

TEST(MkbbsTest, SameSeedSameBytes) {
  TempTree tree;
  std::vector<std::string> args = {"--conferences", "200", "--areas", "200", "--users", "5",
                                   "--names", "random"};
  auto run = [&](const std::string& seed, const std::string& dir) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--seed", seed, dir});
    ASSERT_EQ(Mkbbs(tree, a).status, 0);
  };
  run("9", "a");
  run("9", "b");
  run("10", "c");
  for (const char* file : {"MWORK/MCONF.DAT", "MWORK/FAREA.DAT", "MWORK/USERS.SUP"}) {
    EXPECT_EQ(tree.Read(std::string("a/") + file), tree.Read(std::string("b/") + file)) << file;
    EXPECT_NE(tree.Read(std::string("a/") + file), tree.Read(std::string("c/") + file)) << file;
  }
}

TEST(MkbbsTest, RecordWritesGiveTheSameBytesOneWritePerRecord) {
  TempTree tree;
  std::vector<std::string> args = {"--conferences", "7", "--areas", "5", "--names", "families"};
  std::string errors;
  auto run = [&](std::vector<std::string> extra, const std::string& dir) {
    std::vector<std::string> a = args;
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(dir);
    ProgramResult r = Mkbbs(tree, a);
    ASSERT_EQ(r.status, 0) << r.errors;
    errors = r.errors;
  };
  run({}, "whole");
  run({"--record-writes"}, "records");
  // Each catalog written a record at a time is named, as every other file is.
  for (const char* file : {"MCONF.DAT", "FAREA.DAT"}) {
    EXPECT_NE(errors.find(std::string(file) + "\n"), std::string::npos) << file << " in: " << errors;
  }
  for (const char* file : {"MWORK/MCONF.DAT", "MWORK/FAREA.DAT", "MWORK/USERS.SUP"}) {
    EXPECT_EQ(tree.Read(std::string("whole/") + file), tree.Read(std::string("records/") + file)) << file;
  }
  // Over a longer old file too: nothing of it may stay after the new end.
  tree.Write("again/MWORK/FAREA.DAT", std::string(20 * 1280, 'x'));
  run({"--record-writes"}, "again");
  EXPECT_EQ(tree.Read("again/MWORK/FAREA.DAT"), tree.Read("whole/MWORK/FAREA.DAT"));

  // The system calls themselves, where strace is at hand: 7 writes of one
  // conference record and 5 of one file-area record. (A sanitizer's leak
  // check cannot run under a tracer; it is not what this looks at.) Linux
  // only: a Windows build's writes are not the system calls strace sees, nor
  // are those of a build that runs under an emulator.
#if defined(_WIN32) || defined(VEXLOR_TEST_LAUNCHER)
  return;
#endif
  if (RunProgram("/bin/sh", {"-c", "command -v strace"}, tree.root()).status != 0) return;
  ProgramResult traced = RunProgram(
      "/bin/sh", {"-c", "ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=write -o trace \"$0\" --config cfg --record-writes "
                        "--conferences 7 --areas 5 traced && grep -c ') = 256$' trace && grep -c ') = 1280$' trace",
                  ProgramPath("mkbbs")},
      tree.root());
  ASSERT_EQ(traced.status, 0) << traced.errors;
  EXPECT_EQ(traced.output, "7\n5\n");
}

TEST(MkbbsTest, RewritesAnExistingTreeWhateverTheCaseOfItsNames) {
  // A tree kept in small letters is found case-blind by the programs; a new
  // tree over it must replace those files, not add capitalised twins.
  TempTree tree;
  tree.Write("bbs/mwork/mconf.dat", std::string(5000, 'x'));
  tree.Write("vexlor.cfg", "old");
  ProgramResult r = RunProgram(ProgramPath("mkbbs"), {"--conferences", "2", "bbs"}, tree.root());
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(tree.List("bbs"), "DISPLAY NODE1 mwork");
  EXPECT_EQ(tree.List("bbs/mwork"), "FAREA.DAT USERS.SUP mconf.dat");
  EXPECT_EQ(tree.Read("bbs/mwork/mconf.dat").size(), 512u);
  // The record lands in the file the builder would read by default.
  EXPECT_EQ(tree.List(), "bbs vexlor.cfg");
  EXPECT_EQ(tree.Read("vexlor.cfg").size(), 259u);
}

TEST(MkbbsTest, WriteFailuresExitOneWithAMessage) {
  TempTree tree;
  tree.Write("file", "not a folder");
  ProgramResult r = Mkbbs(tree, {"file/bbs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.errors.starts_with("mkbbs: cannot write ")) << r.errors;
  // A summary that cannot be written is a failure too, not a silent success.
  r = RunProgram(ProgramPath("mkbbs"), {"--summary", "bbs"}, tree.root(), {}, "", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("mkbbs: cannot write the summary"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace vexlor::testing
