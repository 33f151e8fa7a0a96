#define NCURSES_WIDECHAR 1
#include "forms/terminal_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "dos/cp850.h"
#include "forms/style_colours.h"

namespace vexlor::forms {
namespace {

volatile std::sig_atomic_t gInterruptPending = 0;
volatile std::sig_atomic_t gTerminatingSignal = 0;

extern "C" void OnSignal(int sig) {
  if (sig == SIGINT) {
    gInterruptPending = 1;
  } else {
    gTerminatingSignal = sig;
  }
}

// Ctrl-C is a key in raw mode; SIGINT from elsewhere means the same. No
// SA_RESTART, so a blocked read returns and the flag is seen.
void InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

// Standard PC text colours to curses colour numbers (curses swaps blue/red
// and cyan/brown relative to the PC order).
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                              COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

// How often a blocked read wakes up to look for a signal.
constexpr int kPollMilliseconds = 250;

// Characters for terminals whose locale cannot show the code page's
// characters: plain ASCII stand-ins.
wchar_t AsciiStandIn(char32_t ch) {
  if (ch < 0x80) return static_cast<wchar_t>(ch);
  switch (ch) {
    case U'\u2550': case U'\u2500': return L'-';
    case U'\u2551': case U'\u2502': return L'|';
    case U'\u2554': case U'\u2557': case U'\u255A': case U'\u255D':
    case U'\u250C': case U'\u2510': case U'\u2514': case U'\u2518': return L'+';
    case U'\u25BC': return L'v';
    case U'\u25B2': return L'^';
    default: return L'?';
  }
}

class CursesScreen : public Screen {
 public:
  CursesScreen() {
    InstallSignalHandlers();
    const char* codeset = nl_langinfo(CODESET);
    unicode_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {
      const char* type = std::getenv("TERM");
      throw NoTerminal(std::string("unknown terminal type '") + (type ? type : "") +
                       "': set TERM to that of your terminal");
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    // Wake up now and then to see a signal that arrived between reads.
    wtimeout(stdscr, kPollMilliseconds);
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
    mouseinterval(0);
    SetUpColours();
    altDown_ = AltDownKeyCode();
  }

  ~CursesScreen() override {
    endwin();
    delscreen(terminal_);
  }

  int rows() const override { return LINES; }
  int cols() const override { return COLS; }

  void Put(int row, int col, char32_t ch, Style style) override {
    if (row < 0 || row >= LINES || col < 0 || col >= COLS) return;
    wchar_t text[2] = {unicode_ ? static_cast<wchar_t>(ch) : AsciiStandIn(ch), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes_[static_cast<int>(style)],
             static_cast<short>(pairs_[static_cast<int>(style)]), nullptr);
    mvadd_wch(row, col, &cell);
  }

  void PlaceCursor(int row, int col) override {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorVisible_ = true;
  }
  void HideCursor() override { cursorVisible_ = false; }

  void Show() override {
    curs_set(cursorVisible_ ? 1 : 0);
    if (cursorVisible_) move(cursorRow_, cursorCol_);
    refresh();
  }

  Input ReadInput() override {
    for (;;) {
      if (gTerminatingSignal != 0) return Input{InputKind::kTerminate};
      if (gInterruptPending != 0) {
        gInterruptPending = 0;
        return Input{InputKind::kInterrupt};
      }
      wint_t ch = 0;
      int got = wget_wch(stdscr, &ch);
      if (got == ERR) continue;
      Input input;
      bool known = got == KEY_CODE_YES ? FromKeyCode(static_cast<int>(ch), input)
                                       : FromCharacter(ch, input);
      if (known) return input;
    }
  }

  void Beep() override { beep(); }

 private:
  void SetUpColours() {
    attributes_.fill(A_NORMAL);
    pairs_.fill(0);
    if (!has_colors()) {
      for (Style s : {Style::kFieldFocused, Style::kButtonFocused,
                      Style::kListItemHighlighted}) {
        attributes_[static_cast<int>(s)] = A_REVERSE;
      }
      return;
    }
    start_color();
    use_default_colors();
    for (int s = 0; s < kStyleCount; ++s) {
      StyleColours c = ColoursOf(static_cast<Style>(s));
      short fg = CursesColour(c.fg);
      short bg = CursesColour(c.bg);
      if (c.fg >= 8 && COLORS < 16) attributes_[s] = A_BOLD;
      init_pair(static_cast<short>(s + 1), fg, bg);
      pairs_[s] = s + 1;
    }
  }

  static short CursesColour(int pc) {
    if (pc < 0) return -1;
    short base = kPcToCurses[pc & 7];
    return pc >= 8 && COLORS >= 16 ? static_cast<short>(base + 8) : base;
  }

  // The key code the terminal description gives Alt-Down, if any.
  static int AltDownKeyCode() {
    char name[] = "kDN3";
    char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return -1;
    int code = key_defined(sequence);
    return code > 0 ? code : -1;
  }

  bool FromKeyCode(int code, Input& input) {
    input.kind = InputKind::kKey;
    switch (code) {
      case KEY_RESIZE:
        input = Input{InputKind::kResize, Key::kNone, 0, LINES, COLS};
        return true;
      case KEY_MOUSE: {
        MEVENT event;
        if (getmouse(&event) != OK || !(event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) {
          return false;
        }
        input = Input{InputKind::kClick, Key::kNone, 0, event.y, event.x};
        return true;
      }
      case KEY_BTAB: input.key = Key::kBackTab; return true;
      case KEY_ENTER: input.key = Key::kEnter; return true;
      case KEY_BACKSPACE: input.key = Key::kBackspace; return true;
      case KEY_UP: input.key = Key::kUp; return true;
      case KEY_DOWN: input.key = Key::kDown; return true;
      case KEY_LEFT: input.key = Key::kLeft; return true;
      case KEY_RIGHT: input.key = Key::kRight; return true;
      case KEY_HOME: input.key = Key::kHome; return true;
      case KEY_END: input.key = Key::kEnd; return true;
      case KEY_DC: input.key = Key::kDelete; return true;
      default: break;
    }
    if (code == KEY_F(4)) {
      input.key = Key::kF4;
      return true;
    }
    if (code == altDown_) {
      input.key = Key::kAltDown;
      return true;
    }
    return false;
  }

  bool FromCharacter(wint_t ch, Input& input) {
    input.kind = InputKind::kKey;
    switch (ch) {
      case 3: input.kind = InputKind::kInterrupt; return true;
      case '\t': input.key = Key::kTab; return true;
      case '\r':
      case '\n': input.key = Key::kEnter; return true;
      // Whatever the terminal sends for Backspace reaches the form as one key.
      case 8:
      case 127: input.key = Key::kBackspace; return true;
      case 12: input.key = Key::kRedraw; return true;
      case 27: return FromEscape(input);
      default: break;
    }
    if (ch < 0x20) {
      input = Input{InputKind::kChar, Key::kNone, static_cast<unsigned char>(ch)};
      return true;
    }
    int found = dos::Cp850FromUnicode(static_cast<char32_t>(ch));
    if (found < 0) return false;  // not a character the code page has
    input = Input{InputKind::kChar, Key::kNone, static_cast<unsigned char>(found)};
    return true;
  }

  // Escape alone; Alt-Down sent as Escape and then Down, or as a control
  // sequence the terminal description does not name. Other unnamed
  // sequences are dropped rather than typed.
  bool FromEscape(Input& input) {
    wtimeout(stdscr, 0);
    wint_t next = 0;
    int got = wget_wch(stdscr, &next);
    input.key = Key::kEscape;
    if (got == KEY_CODE_YES) {
      if (next == KEY_DOWN) {
        input.key = Key::kAltDown;
      } else {
        ungetch(static_cast<int>(next));
      }
    } else if (got == OK && (next == '[' || next == 'O')) {
      std::wstring sequence;
      while (wget_wch(stdscr, &next) == OK) {
        sequence += static_cast<wchar_t>(next);
        if (next >= 0x40 && next <= 0x7E) break;  // the final byte
      }
      input.key = sequence == L"1;3B" ? Key::kAltDown : Key::kNone;
    } else if (got == OK) {
      unget_wch(static_cast<wchar_t>(next));
    }
    wtimeout(stdscr, kPollMilliseconds);
    return input.key != Key::kNone;
  }

  SCREEN* terminal_ = nullptr;
  bool unicode_ = false;
  int altDown_ = -1;
  std::array<attr_t, kStyleCount> attributes_{};
  std::array<int, kStyleCount> pairs_{};
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace

std::unique_ptr<Screen> OpenTerminalScreen() {
  // Checked before curses starts, which would otherwise write its escape
  // codes into a file or pipe and wait for keys that never come.
  for (auto [fd, name] : {std::pair{STDIN_FILENO, "input"}, std::pair{STDOUT_FILENO, "output"}}) {
    if (!isatty(fd)) {
      throw NoTerminal(std::string("standard ") + name + " is not a terminal: the form needs one");
    }
  }
  return std::make_unique<CursesScreen>();
}

int TerminatingSignal() { return gTerminatingSignal; }

}  // namespace vexlor::forms
