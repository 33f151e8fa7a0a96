// The names of our temporary files, the same on every platform, so that
// what a stopped run left is known by its name alone.
#include <atomic>
#include <random>

#include "dos/host_folder.h"

namespace vexlor::dos {
namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;

// A secret seed drawn once per process, and a counter: each call's suffix
// is fresh, and none can be told in advance by another process.
uint64_t NextRandom() {
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t x = seed + counter.fetch_add(0x9E3779B97F4A7C15u);  // splitmix64
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

}  // namespace

std::string TemporaryNameFor(std::string_view name) {
  std::string temp;
  temp.reserve(name.size() + 2 + kSuffixLength);
  temp += '.';
  temp += name;
  temp += '.';
  uint64_t x = NextRandom();
  for (size_t i = 0; i < kSuffixLength; ++i) {
    temp += kLetters[x % kLetters.size()];
    x /= kLetters.size();
  }
  return temp;
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < 2 + 1 + kSuffixLength || name[0] != '.') return false;
  size_t dot = name.size() - kSuffixLength - 1;
  if (name[dot] != '.') return false;
  for (char c : name.substr(dot + 1)) {
    if (kLetters.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace vexlor::dos
