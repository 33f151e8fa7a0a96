/*
 * Turns each wide argument into code page 850 bytes and runs the program's main only when all of
 * them convert; the first that does not ends the work with a message and the caller's status.
 */
#include "dos/arguments_win32.h"

#include <cstdio>

#include "dos/cp850.h"

namespace vexlor::dos {
namespace {

bool Cp850Argument(const wchar_t* wide, std::string& bytes) {
  for (const wchar_t* p = wide; *p; ++p) {
    char32_t c = static_cast<char16_t>(*p);
    // Joins a surrogate pair into one character: D83D DE00 becomes 1F600. Looking at p[1] stays
    // within the string, as at the last character it is the terminating zero, which fails the
    // test.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(*++p) - 0xDC00);
    }
    int byte = Cp850FromUnicode(c);
    if (byte < 0) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

}  // namespace

bool Cp850Arguments(int argc, wchar_t** argv, std::vector<std::string>& args, int& bad) {
  args.clear();
  for (int i = 1; i < argc; ++i) {
    std::string arg;
    if (!Cp850Argument(argv[i], arg)) {
      // args still holds the arguments converted before this one.
      bad = i;
      return false;
    }
    args.push_back(std::move(arg));
  }
  return true;
}

int RunOnCp850Arguments(int argc, wchar_t** argv, const char* program, int badStatus,
                        int (*main)(const std::vector<std::string>& args)) {
  std::vector<std::string> args;
  int bad = 0;
  if (Cp850Arguments(argc, argv, args, bad)) return main(args);
  std::fprintf(stderr,
               "%s: argument %d holds a character that code page 850 has none for: name the file, or give the "
               "value, in the characters of code page 850\n",
               program, bad);
  return badStatus;
}

}  // namespace vexlor::dos
