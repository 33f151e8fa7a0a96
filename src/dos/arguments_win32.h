// Windows only: a program's arguments as the shell gave them, read wide and
// held as the code page 850 bytes that file names and record texts are in
// inside the programs, whatever the system's ANSI code page: a file named in
// any character of code page 850 is found.
#pragma once

#include <string>
#include <vector>

namespace vexlor::dos {

// The arguments after the program's name. On an argument holding a
// character code page 850 has none for, returns false with `bad` its number
// (1 for the first).
bool Cp850Arguments(int argc, wchar_t** argv, std::vector<std::string>& args, int& bad);

// Runs `main` on the arguments so read; on one that cannot be, says so on
// standard error ("PROGRAM: argument N holds ...") and returns `badStatus`.
int RunOnCp850Arguments(int argc, wchar_t** argv, const char* program, int badStatus,
                        int (*main)(const std::vector<std::string>& args));

}  // namespace vexlor::dos
