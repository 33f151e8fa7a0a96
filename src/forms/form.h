// A small text-mode forms facility: one framed form with labels, single-line
// text boxes, drop-down lists and push buttons, a tab order, focus and the
// events the editor handles. All texts are code page 850 bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/screen.h"

namespace vexlor::forms {

enum class ControlKind { kLabel, kTextBox, kList, kButton };

// Handlers get the control's element index (0 for a single control).
using Handler = std::function<void(int index)>;
// May change `code`; 0 discards the key.
using KeyHandler = std::function<void(int index, int& code)>;

struct Control {
  std::string name{};
  int index = 0;        // element index within a control array
  ControlKind kind = ControlKind::kLabel;
  int row = 0;          // position and size in the form's inner area
  int col = 0;
  int width = 1;
  int height = 1;
  int tabIndex = 0;
  std::string caption{};  // labels and buttons

  // Text box state.
  std::string text{};
  size_t insertion = 0;  // byte position of the insertion point
  size_t scroll = 0;     // first byte shown

  // List state.
  std::vector<std::string> items{};
  int selected = -1;     // -1: no selection

  KeyHandler onKeyTyped{};
  Handler onFocusLost{};
  Handler onSelectionMade{};
  Handler onPressed{};
};

// How a form run ended.
enum class RunResult { kEnded, kTerminated, kInputEnded };

struct Form {
  std::string caption;
  std::vector<Control> controls;  // in the order they were added
  std::function<void()> onLoaded;
  std::function<void()> onRepainted;

  int focus = -1;           // position in `controls`, -1 before the first display
  int interruptButton = -1; // the button Ctrl-C presses, -1 for none
  bool ended = false;

  // Run state: the screen it is shown on and an open drop-down list.
  Screen* screen = nullptr;
  int openList = -1;
  int listHighlight = 0;
  int listTop = 0;
};

// The form's frame covers this many cells; controls sit one cell inside it.
constexpr int kFormRows = 25;
constexpr int kFormCols = 80;
// The smallest terminal the form is shown on: with 24 rows (the size most
// terminals open at) the frame's bottom line is left out, which hides no
// control.
constexpr int kMinScreenRows = kFormRows - 1;

// Adds a control and returns its position in the form.
int AddControl(Form& form, Control control);
// The position of a control or array element; throws std::out_of_range.
int FindControl(const Form& form, const std::string& name, int index = 0);
Control& ControlAt(Form& form, const std::string& name, int index = 0);
const Control& ControlAt(const Form& form, const std::string& name, int index = 0);

// Sets a text box's text; the insertion point goes to its start.
void SetText(Control& textBox, std::string text);
void AddItem(Control& list, std::string item);
// Selects an item by program (-1 or out of range: no selection). Delivers no
// selection-made event: only the operator's choice does.
void SetSelectedIndex(Control& list, int index);

// Focusable controls in tab order.
std::vector<int> TabOrder(const Form& form);
// Moves the focus, delivering focus-lost to the control that had it first.
void SetFocus(Form& form, int position);
void SetFocus(Form& form, const std::string& name, int index = 0);
void FocusNext(Form& form, int step);

// Ends the run after the current event.
void EndForm(Form& form);

// Shows a form: delivers loaded, draws it, delivers repainted, then handles
// input until a handler ends the form, the process is told to terminate or
// the input ends.
RunResult RunForm(Form& form, Screen& screen);

// The parts of RunForm, for tests that drive a form step by step.
void LoadForm(Form& form, Screen& screen);
// Handles one input event; false when the run is over.
bool HandleInput(Form& form, const Input& input);
// Draws the form (and an open list) and places the cursor.
void DrawForm(const Form& form, Screen& screen);

// Thrown out of handlers when the screen reports termination or the end of
// input while a modal box waits; RunForm catches it.
struct RunInterrupted {
  RunResult result;
};

}  // namespace vexlor::forms
