// The builder's console report: whole lines ending in CR LF.
#pragma once

#include <string>
#include <string_view>

namespace vexlor::builder {

// Where the console report goes. Plain bytes, no stream library: the
// builder starts at every logon and its set-up costs count.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// The program's standard output (or another descriptor: standard error),
// written through at once, so each line shows as soon as it is printed.
class StandardOutput : public Console {
 public:
  explicit StandardOutput(int fd = 1);
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Takes everything and keeps nothing.
class DiscardConsole : public Console {
 public:
  void Write(std::string_view) override {}
};

// Keeps everything written, for tests.
class TextConsole : public Console {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// A number after a text: sign position, digits, one trailing blank (" 12 ").
std::string SignedNumberText(long value);

void PrintLine(Console& out, std::string_view text);

// The one line the error trap prints for a failure's code.
std::string_view TrapLine(int code);

}  // namespace vexlor::builder
