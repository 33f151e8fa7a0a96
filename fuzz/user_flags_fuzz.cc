// The caller's flag blocks in USERS.SUP: block size and positions from any
// counts and user number, and reading the blocks from any file contents.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "builder/user_access.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "fuzz_check.h"
#include "memory_file_system.h"

using namespace vexlor;

namespace {

constexpr char kPath[] = "C:\\BBS\\MWORK\\USERS.SUP";

// The byte at a 1-based file position; past the end of the file it is 0.
unsigned char ByteAt(const std::string& file, int64_t position) {
  return position >= 1 && position <= static_cast<int64_t>(file.size())
             ? static_cast<unsigned char>(file[static_cast<size_t>(position - 1)])
             : 0;
}

void CheckBlockSize(int16_t conferences, int16_t areas) {
  int32_t exact = 10 * int32_t{conferences} + 2 * int32_t{areas};
  try {
    int16_t size = builder::UserBlockSize(conferences, areas);
    FUZZ_CHECK(size == exact);
  } catch (const dos::DosError& e) {
    FUZZ_CHECK(exact < std::numeric_limits<int16_t>::min() ||
               exact > std::numeric_limits<int16_t>::max());
    FUZZ_CHECK(e.code() == dos::kOverflow);
  }
}

// Positions, when given, are 1-based and within 32 bits; an integral user
// number puts the area flags right after the caller's conference flags.
bool CheckPositions(double userNumber, int16_t conferences, int16_t areas,
                    builder::UserBlockPositions* out) {
  try {
    builder::UserBlockPositions at = builder::LocateUserBlock(userNumber, conferences, areas);
    FUZZ_CHECK(at.blockSize == 10 * conferences + 2 * areas);
    FUZZ_CHECK(at.conferencePosition >= 1 && at.areaPosition >= 1);
    FUZZ_CHECK(at.conferencePosition == dos::RoundHalfEven((userNumber - 1) * at.blockSize + 1));
    if (userNumber == std::floor(userNumber)) {
      FUZZ_CHECK(int64_t{at.areaPosition} - at.conferencePosition == 10 * int64_t{conferences});
    }
    *out = at;
    return true;
  } catch (const dos::DosError& e) {
    FUZZ_CHECK(e.code() == dos::kOverflow);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto anyConferences = in.ConsumeIntegral<int16_t>();
  auto anyAreas = in.ConsumeIntegral<int16_t>();
  CheckBlockSize(anyConferences, anyAreas);

  // Counts as the catalogs give them (0 to 32766), the user number as a line
  // of the node file may give it, or any double at all.
  auto conferences = static_cast<int16_t>(anyConferences & 0x7fff) % 32767;
  auto areas = static_cast<int16_t>(anyAreas & 0x7fff) % 32767;
  double userNumber = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>()
                                       : static_cast<double>(in.ConsumeIntegralInRange<int>(-4, 5000)) +
                                             in.ConsumeIntegralInRange<int>(0, 4) * 0.25;
  CheckBlockSize(conferences, areas);
  builder::UserBlockPositions unused;
  CheckPositions(userNumber, anyConferences, anyAreas, &unused);

  builder::UserBlockPositions at;
  if (!CheckPositions(userNumber, conferences, areas, &at)) return 0;
  if (10 * int32_t{conferences} + 2 * int32_t{areas} > 32767) return 0;

  fuzz::MemoryFileSystem fs;
  fs.files[kPath] = in.ConsumeRemainingBytesAsString();
  const std::string& file = fs.files[kPath];
  builder::CallerFlags flags = builder::ReadCallerFlags(fs, kPath, at, conferences, areas);
  FUZZ_CHECK(flags.conferences.size() == static_cast<size_t>(conferences));
  FUZZ_CHECK(flags.areas.size() == static_cast<size_t>(areas));
  for (size_t k = 0; k < flags.conferences.size(); ++k) {
    int64_t start = at.conferencePosition + 10 * static_cast<int64_t>(k);
    for (size_t b = 0; b < 10; ++b) {
      FUZZ_CHECK(static_cast<unsigned char>(flags.conferences[k].bytes[b]) ==
                 ByteAt(file, start + static_cast<int64_t>(b)));
    }
  }
  for (size_t k = 0; k < flags.areas.size(); ++k) {
    int64_t start = at.areaPosition + 2 * static_cast<int64_t>(k);
    FUZZ_CHECK(flags.areas[k].accessFlag == (ByteAt(file, start) | ByteAt(file, start + 1) << 8));
  }
  // No file is left changed or grown by reading it.
  FUZZ_CHECK(fs.files.size() == 1);
  return 0;
}
