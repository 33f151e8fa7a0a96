#include "builder/colours.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <random>

#include "config/config_record.h"

namespace vexlor::builder {
namespace {

uint64_t HundredthsSinceMidnight();

// Seeded from the clock at the first draw: most boards use fixed colours,
// and finding the local time zone costs every run a few system calls.
class ClockSeededRandom : public UniformRandom {
 public:
  // 53 random bits scaled below 1: never 1.0, unlike generate_canonical can be.
  double Next() override {
    if (!engine_) engine_.emplace(HundredthsSinceMidnight());
    return static_cast<double>((*engine_)() >> 11) * 0x1.0p-53;
  }

 private:
  std::optional<std::mt19937_64> engine_;
};

// Hundredths of a second since local midnight.
uint64_t HundredthsSinceMidnight() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return static_cast<uint64_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 + ms / 10);
}

int16_t DrawColour(UniformRandom& random) {
  double u = random.Next();
  return static_cast<int16_t>(std::floor(u * 15) + 1);
}

}  // namespace

std::unique_ptr<UniformRandom> MakeClockSeededRandom() { return std::make_unique<ClockSeededRandom>(); }

void ResolveColours(int16_t& numberColour, int16_t& textColour, UniformRandom& random) {
  int16_t avoid = textColour <= 15 ? textColour : 0;
  if (numberColour == config::kColourRandom) {
    do numberColour = DrawColour(random);
    while (numberColour == avoid);
    avoid = numberColour;
  }
  if (textColour == config::kColourRandom) {
    do textColour = DrawColour(random);
    while (textColour == avoid);
  }
  if (numberColour == config::kColourDefault) numberColour = 10;
  if (textColour == config::kColourDefault) textColour = 11;
}

std::string ColourCode(int16_t colour) {
  static const char kHex[] = "0123456789ABCDEF";
  auto value = static_cast<uint16_t>(colour);
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[value % 16]);
    value /= 16;
  } while (value != 0);
  return "@X0" + digits;
}

}  // namespace vexlor::builder
