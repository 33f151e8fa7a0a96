// The terminal on Windows: the Win32 console. The form draws into a screen
// buffer of its own, made active while the editor runs, so the console the
// sysop started from comes back as it was.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/console_keys.h"
#include "forms/style_colours.h"
#include "forms/terminal_screen.h"

namespace vexlor::forms {
namespace {

// Set by the console's control handler, which runs on a thread of its own.
std::atomic<bool> gInterruptPending{false};
std::atomic<bool> gTerminating{false};
// Wakes a read blocked on the console when the handler has set a flag.
HANDLE gWake = nullptr;
// Set once the console is restored; a closing console waits for it.
HANDLE gRestored = nullptr;

// A closed console ends the process as soon as the handler returns, and
// Windows allows it about five seconds: enough to put the console back.
constexpr DWORD kRestoreWaitMilliseconds = 3000;

// How often an idle read looks at the window's size: a console that keeps
// its buffer when only the window is resized reports no event for it.
constexpr DWORD kWindowCheckMilliseconds = 250;

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gInterruptPending = true;
      SetEvent(gWake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      gTerminating = true;
      SetEvent(gWake);
      WaitForSingleObject(gRestored, kRestoreWaitMilliseconds);
      return TRUE;
    default:
      return FALSE;
  }
}

std::runtime_error ConsoleError(const char* what) {
  return std::runtime_error(std::string(what) + " (Windows error " +
                            std::to_string(GetLastError()) + ")");
}

class Win32ConsoleScreen : public Screen {
 public:
  Win32ConsoleScreen() {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    original_ = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleMode(input_, &originalInputMode_)) {
      throw NoTerminal("standard input is not a terminal: the form needs one");
    }
    if (!GetConsoleScreenBufferInfo(original_, &info)) {
      throw NoTerminal("standard output is not a terminal: the form needs one");
    }
    defaultAttributes_ = info.wAttributes;
    SetUpAttributes();
    SaveOriginalWindow(info.srWindow);
    if (gWake == nullptr) gWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (gRestored == nullptr) gRestored = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE || gWake == nullptr || gRestored == nullptr) {
      throw ConsoleError("cannot open the terminal");
    }
    ResetEvent(gRestored);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    // Keys, mouse and size changes as records; Ctrl-C as a key or through
    // the handler; no quick-edit selection eating the clicks.
    SetConsoleMode(input_, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    SetConsoleActiveScreenBuffer(buffer_);
    GetConsoleCursorInfo(buffer_, &cursorInfo_);
    if (!FitToWindow()) {
      Restore();
      throw ConsoleError("cannot size the console");
    }
  }

  ~Win32ConsoleScreen() override { Restore(); }

  int rows() const override { return rows_; }
  int cols() const override { return cols_; }

  void Put(int row, int col, char32_t ch, Style style) override {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
    CHAR_INFO& cell = cells_[static_cast<size_t>(row) * cols_ + col];
    // Every character the forms draw lies in the Basic Multilingual Plane.
    cell.Char.UnicodeChar = ch <= 0xFFFF ? static_cast<WCHAR>(ch) : L'?';
    cell.Attributes = attributes_[static_cast<int>(style)];
  }

  void PlaceCursor(int row, int col) override {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorVisible_ = true;
  }
  void HideCursor() override { cursorVisible_ = false; }

  void Show() override {
    WriteChangedRows();
    CONSOLE_CURSOR_INFO cursor = cursorInfo_;
    cursor.bVisible = cursorVisible_ ? TRUE : FALSE;
    if (cursorVisible_) {
      SetConsoleCursorPosition(buffer_, COORD{static_cast<SHORT>(left_ + cursorCol_),
                                              static_cast<SHORT>(top_ + cursorRow_)});
    }
    SetConsoleCursorInfo(buffer_, &cursor);
  }

  Input ReadInput() override {
    for (;;) {
      if (gTerminating) return Input{InputKind::kTerminate};
      if (gInterruptPending.exchange(false)) return Input{InputKind::kInterrupt};
      if (repeats_ > 0) {
        --repeats_;
        return repeated_;
      }
      HANDLE waits[2] = {input_, gWake};
      DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kWindowCheckMilliseconds);
      if (woke == WAIT_FAILED) throw ConsoleError("cannot read the console");
      if (woke == WAIT_TIMEOUT && FitToWindow()) {
        return Input{InputKind::kResize, Key::kNone, 0, rows_, cols_};
      }
      if (woke != WAIT_OBJECT_0) continue;
      DWORD pending = 0;
      if (!GetNumberOfConsoleInputEvents(input_, &pending) || pending == 0) continue;
      INPUT_RECORD record;
      DWORD got = 0;
      if (!ReadConsoleInputW(input_, &record, 1, &got)) throw ConsoleError("cannot read the console");
      Input input;
      if (got == 1 && FromRecord(record, input)) return input;
    }
  }

  void Beep() override {
    DWORD written = 0;
    WriteConsoleW(buffer_, L"\a", 1, &written, nullptr);
  }

 private:
  void Restore() {
    SetConsoleMode(input_, originalInputMode_);
    SetConsoleActiveScreenBuffer(original_);
    RepaintOriginal();
    CloseHandle(buffer_);
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    SetEvent(gRestored);
  }

  // Notes what the console window shows before the form takes over.
  void SaveOriginalWindow(const SMALL_RECT& window) {
    savedWindow_ = window;
    savedSize_ = COORD{static_cast<SHORT>(window.Right - window.Left + 1),
                       static_cast<SHORT>(window.Bottom - window.Top + 1)};
    savedCells_.resize(static_cast<size_t>(savedSize_.X) * savedSize_.Y);
    SMALL_RECT region = window;
    if (!ReadConsoleOutputW(original_, savedCells_.data(), savedSize_, COORD{0, 0}, &region)) {
      savedCells_.clear();
    }
  }

  // Writes the noted cells back. A console drawn on a terminal (wine's, run
  // in a terminal window) does not repaint the buffer made active again, only
  // cells written to; on Windows this changes nothing.
  void RepaintOriginal() {
    if (savedCells_.empty()) return;
    SMALL_RECT region = savedWindow_;
    WriteConsoleOutputW(original_, savedCells_.data(), savedSize_, COORD{0, 0}, &region);
  }

  void SetUpAttributes() {
    for (int s = 0; s < kStyleCount; ++s) {
      StyleColours c = ColoursOf(static_cast<Style>(s));
      WORD fg = c.fg < 0 ? (defaultAttributes_ & 0x0F) : static_cast<WORD>(c.fg);
      WORD bg = c.bg < 0 ? (defaultAttributes_ >> 4 & 0x0F) : static_cast<WORD>(c.bg);
      attributes_[s] = static_cast<WORD>(fg | bg << 4);
    }
  }

  // Sizes the buffer to the console window, so the form has no scroll bars
  // and a resize shows as a new grid. False when the grid stays as it was.
  bool FitToWindow() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return false;
    SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    if (width != info.dwSize.X || height != info.dwSize.Y) {
      SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
      SetConsoleWindowInfo(buffer_, TRUE, &window);
      if (SetConsoleScreenBufferSize(buffer_, COORD{width, height})) {
        GetConsoleScreenBufferInfo(buffer_, &info);
      }
    }
    top_ = info.srWindow.Top;
    left_ = info.srWindow.Left;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows == rows_ && cols == cols_) return false;
    rows_ = rows;
    cols_ = cols;
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attributes_[static_cast<int>(Style::kBlank)];
    cells_.assign(static_cast<size_t>(rows_) * cols_, blank);
    shown_.clear();  // all of it is written at the next Show
    return true;
  }

  // Writes the band of rows that changed since the last Show in one call.
  void WriteChangedRows() {
    auto rowDiffers = [this](int row) {
      if (shown_.size() != cells_.size()) return true;
      for (int col = 0; col < cols_; ++col) {
        const CHAR_INFO& a = cells_[static_cast<size_t>(row) * cols_ + col];
        const CHAR_INFO& b = shown_[static_cast<size_t>(row) * cols_ + col];
        if (a.Char.UnicodeChar != b.Char.UnicodeChar || a.Attributes != b.Attributes) return true;
      }
      return false;
    };
    int first = 0;
    while (first < rows_ && !rowDiffers(first)) ++first;
    if (first == rows_) return;
    int last = rows_ - 1;
    while (last > first && !rowDiffers(last)) --last;
    SMALL_RECT target{static_cast<SHORT>(left_), static_cast<SHORT>(top_ + first),
                      static_cast<SHORT>(left_ + cols_ - 1), static_cast<SHORT>(top_ + last)};
    WriteConsoleOutputW(buffer_, cells_.data(),
                        COORD{static_cast<SHORT>(cols_), static_cast<SHORT>(rows_)},
                        COORD{0, static_cast<SHORT>(first)}, &target);
    shown_ = cells_;
  }

  bool FromRecord(const INPUT_RECORD& record, Input& input) {
    switch (record.EventType) {
      case KEY_EVENT: {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        ConsoleKey translated{key.wVirtualKeyCode, static_cast<char16_t>(key.uChar.UnicodeChar),
                              key.dwControlKeyState, key.bKeyDown != FALSE};
        if (!TranslateConsoleKey(translated, input)) return false;
        // A held key comes as one record with a count.
        repeated_ = input;
        repeats_ = key.wRepeatCount > 1 ? key.wRepeatCount - 1 : 0;
        return true;
      }
      case MOUSE_EVENT: {
        const MOUSE_EVENT_RECORD& mouse = record.Event.MouseEvent;
        bool wasDown = leftButtonDown_;
        leftButtonDown_ = (mouse.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) != 0;
        if (mouse.dwEventFlags & (MOUSE_MOVED | MOUSE_WHEELED | MOUSE_HWHEELED)) return false;
        if (!leftButtonDown_ || wasDown) return false;
        input = Input{InputKind::kClick, Key::kNone, 0, mouse.dwMousePosition.Y - top_,
                      mouse.dwMousePosition.X - left_};
        return true;
      }
      case WINDOW_BUFFER_SIZE_EVENT: {
        if (!FitToWindow()) return false;
        input = Input{InputKind::kResize, Key::kNone, 0, rows_, cols_};
        return true;
      }
      default:
        return false;
    }
  }

  HANDLE input_ = nullptr;
  HANDLE original_ = nullptr;
  HANDLE buffer_ = nullptr;
  DWORD originalInputMode_ = 0;
  WORD defaultAttributes_ = 0x07;
  WORD attributes_[kStyleCount] = {};
  CONSOLE_CURSOR_INFO cursorInfo_{25, TRUE};
  std::vector<CHAR_INFO> cells_;
  std::vector<CHAR_INFO> savedCells_;
  SMALL_RECT savedWindow_{};
  COORD savedSize_{};
  std::vector<CHAR_INFO> shown_;
  int rows_ = 0;
  int cols_ = 0;
  int top_ = 0;
  int left_ = 0;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorVisible_ = false;
  bool leftButtonDown_ = false;
  Input repeated_;
  int repeats_ = 0;
};

}  // namespace

std::unique_ptr<Screen> OpenTerminalScreen() { return std::make_unique<Win32ConsoleScreen>(); }

int TerminatingSignal() { return gTerminating ? SIGTERM : 0; }

}  // namespace vexlor::forms
