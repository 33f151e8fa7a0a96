// Property checks for the fuzz targets: a broken property aborts, so
// libFuzzer keeps the input as a crash artifact and reports the message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vexlor::fuzz {

[[noreturn]] inline void PropertyFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace vexlor::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vexlor::fuzz::PropertyFailed(__FILE__, __LINE__, #condition))
