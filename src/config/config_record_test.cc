/*
 * Pins the record's on-disk layout byte by byte, then checks how it meets real files that are
 * longer, shorter or absent. Defaults builds a filled record and Bytes turns a record into a
 * string, so expectations can be written as text and cut with substr. The file tests share the
 * fixture's temporary tree and go through the host file system, so DOS path lookup is exercised as
 * well.
 */
#include "config/config_record.h"

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace vexlor::config {
namespace {

using testing::TempTree;

std::string Bytes(const ConfigRecord& r) {
  RecordBytes b = EncodeConfigRecord(r);
  return std::string(b.data(), b.size());
}

ConfigRecord Defaults() {
  ConfigRecord r;
  r.signature = 2;
  for (TextField* f : {&r.mainDirectory, &r.nodeDirectory, &r.displayDirectory}) SetTextField(*f, "C:\\QUAREL");
  r.confNumberColour = r.confTextColour = r.fileNumberColour = r.fileTextColour = kColourDefault;
  return r;
}

class ConfigRecordTest : public ::testing::Test {
 protected:
  TempTree tree;
  // The lookup ignores the variable's name, so every drive letter maps to the tree's root. It
  // reads `tree` through `this`, so `tree` is declared first and outlives `fs`.
  std::unique_ptr<dos::FileSystem> fs =
      dos::MakeHostFileSystem([this](const std::string&) { return tree.root(); });
};

TEST_F(ConfigRecordTest, DefaultsRecordBytes) {
  // "C:\QUAREL" is 9 characters, so 72 spaces fill the 81-byte field.
  std::string dir = "C:\\QUAREL" + std::string(72, ' ');
  // Explicit lengths keep the embedded zero bytes, which would otherwise end the literals. The
  // total is 2 + 3 * 81 + 8 + 6 = 259.
  std::string expected = std::string("\x02\x00", 2) + dir + dir + dir +
                         std::string("\x10\x00\x10\x00\x10\x00\x10\x00", 8) + std::string(6, '\0');
  EXPECT_EQ(Bytes(Defaults()), expected);
  EXPECT_EQ(DecodeConfigRecord(EncodeConfigRecord(Defaults())), Defaults());
}

TEST_F(ConfigRecordTest, WordsAreLittleEndianAndSigned) {
  ConfigRecord r;
  r.sortFileAreas = -1;
  r.confNumberColour = 0x1234;
  std::string b = Bytes(r);
  // The seven trailing words start at 2 + 3 * 81 = 245, so the last one sits at 245 + 6 * 2 = 257.
  EXPECT_EQ(b.substr(245, 2), "\x34\x12");
  EXPECT_EQ(b.substr(257, 2), "\xFF\xFF");
}

TEST_F(ConfigRecordTest, LongTextsAreCutAndEmptyTextsAreBlank) {
  TextField f;
  SetTextField(f, std::string(90, 'A'));
  EXPECT_EQ(FieldText(f), std::string(81, 'A'));
  SetTextField(f, "");
  EXPECT_EQ(FieldText(f), std::string(81, ' '));
}

TEST_F(ConfigRecordTest, WriteKeepsTheTailOfALongerFile) {
  tree.Write("vexlor.cfg", std::string(300, 'z'));
  WriteConfigRecord(*fs, "C:VEXLOR.CFG", Defaults());
  std::string file = tree.Read("vexlor.cfg");
  ASSERT_EQ(file.size(), 300u);
  EXPECT_EQ(file.substr(0, 259), Bytes(Defaults()));
  EXPECT_EQ(file.substr(259), std::string(41, 'z'));
  EXPECT_EQ(ReadConfigRecord(*fs, "C:vexlor.cfg"), Defaults());
}

TEST_F(ConfigRecordTest, ShortFileReadsAsZeroPaddedAndMissingFileAsZeros) {
  tree.Write("short.cfg", std::string("\x02\x00", 2) + std::string(98, 'x'));
  ConfigRecord r = ReadConfigRecord(*fs, "C:short.cfg");
  EXPECT_EQ(r.signature, 2);
  // The file holds 100 bytes: 2 of signature, 81 for mainDirectory, and the 17 left over for
  // nodeDirectory. Its other 64 bytes are zeros, not the spaces SetTextField pads with.
  EXPECT_EQ(FieldText(r.nodeDirectory), std::string(17, 'x') + std::string(64, '\0'));
  EXPECT_EQ(r.sortFileAreas, 0);

  ConfigFileRead shortRead = ReadConfigFile(*fs, "C:short.cfg");
  EXPECT_EQ(shortRead.bytesRead, 100u);
  EXPECT_FALSE(shortRead.missing);

  ConfigFileRead missing = ReadConfigFile(*fs, "C:vexlor.cfg");
  EXPECT_EQ(missing.record, ConfigRecord{});
  EXPECT_TRUE(missing.missing);
  EXPECT_EQ(missing.bytesRead, 0u);
  EXPECT_FALSE(tree.Exists("vexlor.cfg"));  // reading created nothing
}

}  // namespace
}  // namespace vexlor::config
