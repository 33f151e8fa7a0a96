// vexview run as a program: choosing the output, reading files and standard
// input, and refusing what it cannot do. The rendering itself is tested
// beside its code.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "temp_tree.h"

namespace vexlor::testing {
namespace {

// One text that exercises the clear code, two colour changes within a line and CR LF line ends, so
// the tests below can share it.
const std::string kMenu = "@CLS@\r\n@X0E  1 - @X0BMain Board\r\n";

ProgramResult Vexview(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(ProgramPath("vexview"), args, "", {}, input);
}

TEST(VexviewTest, ColourFollowsTheOption) {
  TempTree tree;
  tree.Write("MSG20.BBS", kMenu);
  std::string file = tree.Path("MSG20.BBS");
  // Standard output is a file here, so auto means plain.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {file}, {"--color=never", file}, {"--color=auto", file}}) {
    ProgramResult r = Vexview(args);
    EXPECT_EQ(r.status, 0) << r.errors;
    // The clear code leaves no bytes of its own, but the line it stood on still ends, hence the
    // empty first line. CR LF comes out as LF.
    EXPECT_EQ(r.output, "\n  1 - Main Board\n") << args[0];
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--color=always", file}, {"--color", file}, {"--colour=always", file}}) {
    ProgramResult r = Vexview(args);
    EXPECT_EQ(r.status, 0) << r.errors;
    // The opening is reset, erase and cursor home. Code 0E becomes 93;40 and 0B becomes 96;40, and
    // a last reset follows the final newline.
    EXPECT_EQ(r.output, "\x1b[0m\x1b[2J\x1b[H\n\x1b[93;40m  1 - \x1b[96;40mMain Board\n\x1b[0m")
        << args[0];
  }
  // Without clearing, the opening reset goes too, while the empty line stays.
  EXPECT_EQ(Vexview({"--color=always", "--no-clear", file}).output,
            "\n\x1b[93;40m  1 - \x1b[96;40mMain Board\n\x1b[0m");
}

TEST(VexviewTest, ReadsStandardInputAndWritesHtml) {
  // Input without a final newline gets one: "a@X0Eb" gives "ab" and LF.
  EXPECT_EQ(Vexview({}, "a@X0Eb").output, "ab\n");
  EXPECT_EQ(Vexview({"-"}, "x\r\ny").output, "x\ny\n");
  ProgramResult r = Vexview({"--html"}, kMenu);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.output.starts_with("<!DOCTYPE html>")) << r.output;
  EXPECT_NE(r.output.find("<title>standard input</title>"), std::string::npos);
  EXPECT_NE(r.output.find("<span style=\"color:#55FFFF;background-color:#000000\">Main Board"),
            std::string::npos);
}

TEST(VexviewTest, FailuresExitNonZeroWithAMessage) {
  TempTree tree;
  struct Case { std::vector<std::string> args; int status; const char* message; };
  // Status 1 is for a file that cannot be read, and 2 for a command line that is refused. The
  // folder case exists on disk but still cannot be read as a file.
  const Case cases[] = {
      {{tree.Path("missing.bbs")}, 1, "cannot read"},
      {{tree.root()}, 1, "cannot read"},
      {{"--color=sometimes"}, 2, "--color"},
      {{"--bold"}, 2, "unknown option"},
      {{"a", "b"}, 2, "unexpected argument"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Vexview(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_TRUE(r.errors.starts_with("vexview: ")) << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_EQ(r.output, "");
  }
  // Failing to write the output counts with the unreadable files, as status 1.
  ProgramResult full = RunProgram(ProgramPath("vexview"), {}, "", {}, "x\n", true);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.errors.find("cannot write"), std::string::npos) << full.errors;
}

TEST(VexviewTest, HelpAndVersionTouchNoFile) {
  TempTree tree;
  for (const char* option : {"--help", "-h", "--version"}) {
    ProgramResult r = RunProgram(ProgramPath("vexview"), {option}, tree.root());
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.errors, "") << option;
    // The third character tells the options apart: 'v' in "--version", 'h' in "--help". For "-h"
    // it is the terminating NUL, which is still inside the string, so the usage text is expected.
    EXPECT_TRUE(r.output.starts_with(option[2] == 'v' ? "vexview " VEXLOR_VERSION "\nLicense: MIT\n"
                                                      : "Usage: vexview [OPTION]... [FILE]\n"))
        << r.output;
  }
  // An empty listing shows that none of the three runs left a file in the tree.
  EXPECT_EQ(tree.List(), "");
}

}  // namespace
}  // namespace vexlor::testing
