// The configuration record: decoding and encoding, the host paths derived
// from its directories, and its colours resolved and turned into codes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "builder/colours.h"
#include "config/config_record.h"
#include "dos/text_field.h"
#include "fuzz_check.h"
#include "layout/host_paths.h"
#include "memory_file_system.h"

using namespace vexlor;
using vexlor::fuzz::EndsWith;

namespace {

// Draws taken from the input; once it runs out the draws walk through all
// fifteen colours, so a draw that must differ from one colour always ends.
class InputRandom : public builder::UniformRandom {
 public:
  explicit InputRandom(std::string_view bytes) : bytes_(bytes) {}
  double Next() override {
    ++draws;
    if (bytes_.size() >= 2) {
      unsigned v = static_cast<unsigned char>(bytes_[0]) | static_cast<unsigned char>(bytes_[1]) << 8;
      bytes_.remove_prefix(2);
      return v / 65536.0;
    }
    return (static_cast<double>(draws % 15) + 0.5) / 15;
  }
  int draws = 0;

 private:
  std::string_view bytes_;
};

std::string Trimmed(const config::TextField& field) {
  return std::string(dos::TrimTrailingBlanks(std::string_view(field.data(), field.size())));
}

std::string Joined(const std::string& directory, const std::string& name) {
  return EndsWith(directory, "\\") ? directory + name : directory + "\\" + name;
}

void CheckPaths(const config::ConfigRecord& record) {
  layout::HostPaths p = layout::DeriveHostPaths(record);
  FUZZ_CHECK(p.mainDirectory == Trimmed(record.mainDirectory));
  FUZZ_CHECK(p.nodeDirectory == Trimmed(record.nodeDirectory));
  FUZZ_CHECK(p.configuredDisplayDirectory == Trimmed(record.displayDirectory));
  FUZZ_CHECK(!EndsWith(p.mainDirectory, " ") && !EndsWith(p.configuredDisplayDirectory, " "));
  FUZZ_CHECK(p.conferenceDataPath == Joined(p.mainDirectory, "MWORK\\MCONF.DAT"));
  FUZZ_CHECK(p.fileAreaDataPath == Joined(p.mainDirectory, "MWORK\\FAREA.DAT"));
  FUZZ_CHECK(p.userSupplementalPath == Joined(p.mainDirectory, "MWORK\\USERS.SUP"));
  FUZZ_CHECK(p.nodeInformationPath == Joined(p.nodeDirectory, "QUAREL.SYS"));

  // The display directory always names DISPLAY; it is the configured one
  // (completed with DISPLAY when it lacks the word) less one trailing "\",
  // so it ends in "\" only when the configured one ended in two.
  const std::string& configured = p.configuredDisplayDirectory;
  const std::string& display = p.displayDirectory;
  FUZZ_CHECK(display.find("DISPLAY") != std::string::npos);
  if (configured.find("DISPLAY") == std::string::npos) {
    FUZZ_CHECK(display == Joined(configured, "DISPLAY"));
  } else if (EndsWith(configured, "\\")) {
    FUZZ_CHECK(display == configured.substr(0, configured.size() - 1));
  } else {
    FUZZ_CHECK(display == configured);
  }
  if (EndsWith(display, "\\")) FUZZ_CHECK(EndsWith(configured, "\\\\"));
}

// "@X0" and the unsigned 16-bit value in capital hexadecimal, no leading
// zeros; four bytes for 0 to 15.
void CheckColourCode(int16_t colour) {
  std::string code = builder::ColourCode(colour);
  FUZZ_CHECK(code.size() >= 4 && code.size() <= 7);
  FUZZ_CHECK(code.compare(0, 3, "@X0") == 0);
  std::string digits = code.substr(3);
  FUZZ_CHECK(digits.find_first_not_of("0123456789ABCDEF") == std::string::npos);
  FUZZ_CHECK(digits.size() == 1 || digits[0] != '0');
  FUZZ_CHECK(std::stoul(digits, nullptr, 16) == static_cast<uint16_t>(colour));
  FUZZ_CHECK((code.size() == 4) == (colour >= 0 && colour <= 15));
}

bool IsDrawn(int16_t colour) { return colour >= 1 && colour <= 15; }

// The outcome table of Default (16) and Random (17).
void CheckResolved(int16_t number, int16_t text, std::string_view draws) {
  InputRandom random(draws);
  int16_t n = number;
  int16_t t = text;
  builder::ResolveColours(n, t, random);
  bool fixedN = number != 16 && number != 17;
  bool fixedT = text != 16 && text != 17;

  if (fixedN) FUZZ_CHECK(n == number);
  if (fixedT) FUZZ_CHECK(t == text);
  if (number == 16) FUZZ_CHECK(n == 10);
  if (text == 16) FUZZ_CHECK(t == 11);
  if (number == 17) {
    FUZZ_CHECK(IsDrawn(n));
    if (fixedT && text <= 15) FUZZ_CHECK(n != text);
  }
  if (text == 17) FUZZ_CHECK(IsDrawn(t));
  if (number == 17 && text == 17) FUZZ_CHECK(n != t);
  FUZZ_CHECK(n != 16 && n != 17 && t != 16 && t != 17);
  if (number != 17 && text != 17) FUZZ_CHECK(random.draws == 0);
  CheckColourCode(n);
  CheckColourCode(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = fuzz::Bytes(data, size);
  config::RecordBytes bytes{};
  std::memcpy(bytes.data(), input.data(), std::min(input.size(), bytes.size()));
  std::string_view rest = std::string_view(input).substr(std::min(input.size(), bytes.size()));

  config::ConfigRecord record = config::DecodeConfigRecord(bytes);
  FUZZ_CHECK(config::EncodeConfigRecord(record) == bytes);
  FUZZ_CHECK(config::DecodeConfigRecord(config::EncodeConfigRecord(record)) == record);

  // Read from a file: a short one reads as zero-padded, a long one as its
  // first 259 bytes.
  fuzz::MemoryFileSystem fs;
  fs.files["VEXLOR.CFG"] = input;
  FUZZ_CHECK(config::ReadConfigRecord(fs, "VEXLOR.CFG") == record);

  CheckPaths(record);
  for (int16_t colour : {record.confNumberColour, record.confTextColour, record.fileNumberColour,
                         record.fileTextColour, record.clearScreen, record.sortConferences}) {
    CheckColourCode(colour);
  }
  CheckResolved(record.confNumberColour, record.confTextColour, rest);
  CheckResolved(record.fileNumberColour, record.fileTextColour, rest);

  // The same pairs with the colour values the editor offers (1 to 17), so
  // the Default and Random rows are reached often.
  auto offered = [](int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) % 17 + 1); };
  CheckResolved(offered(record.confNumberColour), offered(record.confTextColour), rest);
  CheckResolved(offered(record.fileNumberColour), offered(record.fileTextColour), rest);
  return 0;
}
