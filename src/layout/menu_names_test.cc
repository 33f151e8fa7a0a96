#include "layout/menu_names.h"

#include <gtest/gtest.h>

#include "dos/error.h"

namespace vexlor::layout {
namespace {

TEST(MenuNames, FilePathAndBadLevelTexts) {
  EXPECT_EQ(MenuFilePath("C:\\BBS\\DISPLAY", "\\MSG", "20"), "C:\\BBS\\DISPLAY\\MSG20.BBS");
  EXPECT_EQ(MenuFilePath("C:\\D", "\\DIRS", " 1 0"), "C:\\D\\DIRS 1 0.BBS");
  EXPECT_EQ(MenuFilePath("C:\\D", "\\DIRS", ""), "C:\\D\\DIRS.BBS");
  for (std::string bad : {"..\\x", "a/b", "C:", "*", "?", "<", ">", "|", "\"", "\t", "\x1b", "2\x7f"}) {
    try {
      MenuFilePath("C:\\D", "\\MSG", bad);
      ADD_FAILURE() << bad;
    } catch (const dos::DosError& e) {
      EXPECT_EQ(e.code(), dos::kBadFileName);
    }
  }
  // DEL is refused as the file layer refuses it, with the same words.
  EXPECT_EQ(BadLevelCharacter("2\x7f"), "a control character");
}

}  // namespace
}  // namespace vexlor::layout
