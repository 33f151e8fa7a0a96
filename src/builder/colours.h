// Menu colours: Default and Random resolved to PC colours, then code texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vexlor::builder {

// The run's one source of random numbers, u with 0 <= u < 1.
class UniformRandom {
 public:
  virtual ~UniformRandom() = default;
  virtual double Next() = 0;
};

// Seeded from the time of day, once per run.
std::unique_ptr<UniformRandom> MakeClockSeededRandom();

// Replaces 16 (Default) and 17 (Random) in a menu's number and text colour.
void ResolveColours(int16_t& numberColour, int16_t& textColour, UniformRandom& random);

// "@X0" and the value as unsigned 16-bit hexadecimal in capitals.
std::string ColourCode(int16_t colour);

}  // namespace vexlor::builder
