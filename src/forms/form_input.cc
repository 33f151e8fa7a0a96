// The event loop: what each key, click and resize does to the focused
// control, and which events the form's handlers receive.
#include <algorithm>

#include "forms/draw.h"
#include "forms/form.h"

namespace vexlor::forms {
namespace {

constexpr int kBackspaceCode = 8;
constexpr int kEnterCode = 13;
constexpr int kEscapeCode = 27;

void Redraw(Form& form) {
  DrawForm(form, *form.screen);
  form.screen->Show();
}

// Draws the whole form anew; counts as a repaint once the form is visible.
void Repaint(Form& form) {
  // Closed before drawing, so a resize or the redraw key drops an open list without choosing an
  // item.
  form.openList = -1;
  Redraw(form);
  if (ScreenTooSmall(*form.screen)) return;
  if (form.onRepainted) form.onRepainted();
}

// Delivers a typed character to the control's key handler; returns the
// code it leaves (0: discarded).
int DeliverKey(Form& form, int position, int code) {
  Control& c = form.controls[position];
  if (c.onKeyTyped) c.onKeyTyped(c.index, code);
  return code;
}

void KeepInsertionVisible(Control& box) {
  // Callers may step past the end of the text, as Right does with a bare increment and a click
  // does by its column, and rely on this clamp.
  box.insertion = std::min(box.insertion, box.text.size());
  size_t width = static_cast<size_t>(std::max(1, box.width));
  if (box.insertion < box.scroll) box.scroll = box.insertion;
  // Leaves the insertion point in the box's last cell: with width 10 and scroll 0, insertion 10
  // gives scroll 10 - 10 + 1 = 1.
  if (box.insertion >= box.scroll + width) box.scroll = box.insertion - width + 1;
}

// Edits the text at the insertion point. Codes below 32 other than backspace leave the text alone,
// which covers Enter, Escape and a key discarded as 0.
void ApplyTextCode(Control& box, int code) {
  if (code == kBackspaceCode) {
    if (box.insertion > 0) box.text.erase(--box.insertion, 1);
  } else if (code >= 32 && code <= 255) {
    box.text.insert(box.insertion++, 1, static_cast<char>(code));
  }
  KeepInsertionVisible(box);
}

// The handler runs before the edit, so it can replace or discard the character. The control is
// looked up by position afterwards, as a handler that adds controls may move the vector's storage.
void TypeIntoTextBox(Form& form, int position, int code) {
  code = DeliverKey(form, position, code);
  ApplyTextCode(form.controls[position], code);
}

// Backspace, Enter and Escape go through the key handler as codes 8, 13 and 27; the movement keys
// and Delete act on the box directly, with no event.
void HandleTextBoxKey(Form& form, int position, Key key) {
  Control& box = form.controls[position];
  switch (key) {
    case Key::kBackspace: TypeIntoTextBox(form, position, kBackspaceCode); return;
    case Key::kEnter: TypeIntoTextBox(form, position, kEnterCode); return;
    case Key::kEscape: TypeIntoTextBox(form, position, kEscapeCode); return;
    case Key::kLeft:
      if (box.insertion > 0) --box.insertion;
      break;
    case Key::kRight: ++box.insertion; break;
    case Key::kHome: box.insertion = 0; break;
    case Key::kEnd: box.insertion = box.text.size(); break;
    case Key::kDelete:
      if (box.insertion < box.text.size()) box.text.erase(box.insertion, 1);
      break;
    default: return;
  }
  KeepInsertionVisible(box);
}

// Delivers the event even if the item was already selected. HandleClosedListKey filters that case
// out itself, while Enter or a click in an open list does not.
void Choose(Form& form, int position, int item) {
  Control& list = form.controls[position];
  SetSelectedIndex(list, item);
  if (list.onSelectionMade) list.onSelectionMade(list.index);
}

// Moves listTop the least distance that brings the highlight into view: with 8 rows visible,
// listTop 0 and highlight 10, it becomes 10 - 8 + 1 = 3.
void ScrollListToHighlight(Form& form) {
  const Control& list = form.controls[form.openList];
  int visible = std::max(1, PopupGeometry(list).visible);
  form.listTop = std::min(form.listTop, form.listHighlight);
  form.listTop = std::max(form.listTop, form.listHighlight - visible + 1);
}

// Moves the items shown by `step`, the highlight staying among them.
void ScrollOpenList(Form& form, int step) {
  const Control& list = form.controls[form.openList];
  int visible = std::max(1, PopupGeometry(list).visible);
  int count = static_cast<int>(list.items.size());
  // The upper bound stops at a full last page: 12 items with 8 visible allow listTop up to 4. The
  // highlight then follows, so going from listTop 0 to 1 moves a highlight on item 0 to item 1.
  form.listTop = std::clamp(form.listTop + step, 0, std::max(0, count - visible));
  form.listHighlight = std::clamp(form.listHighlight, form.listTop, form.listTop + visible - 1);
}

void OpenList(Form& form, int position) {
  const Control& list = form.controls[position];
  if (list.items.empty()) return;
  form.openList = position;
  form.listHighlight = std::max(0, list.selected);
  form.listTop = 0;
  ScrollListToHighlight(form);
}

// A new index for `current` after a movement key, or -2 for another key.
int MoveInList(Key key, int current, int count) {
  // -2 is kept apart from -1, which means no selection. count has to be above 0, or End would
  // return -1: OpenList refuses empty lists and HandleClosedListKey tests the count.
  switch (key) {
    case Key::kUp: return std::max(0, current - 1);
    case Key::kDown: return current < 0 ? 0 : std::min(count - 1, current + 1);
    case Key::kHome: return 0;
    case Key::kEnd: return count - 1;
    default: return -2;
  }
}

void HandleOpenListKey(Form& form, Key key) {
  int position = form.openList;
  int count = static_cast<int>(form.controls[position].items.size());
  int moved = MoveInList(key, form.listHighlight, count);
  if (moved != -2) {
    form.listHighlight = moved;
    ScrollListToHighlight(form);
    return;
  }
  switch (key) {
    case Key::kEnter:
      // Closed before Choose, so the selection handler runs with the list already shut;
      // listHighlight keeps its value for the call.
      form.openList = -1;
      Choose(form, position, form.listHighlight);
      break;
    case Key::kEscape:
    case Key::kF4:
    case Key::kAltDown:
      form.openList = -1;
      break;
    case Key::kTab:
    case Key::kBackTab:
      form.openList = -1;
      FocusNext(form, key == Key::kTab ? 1 : -1);
      break;
    default:
      break;
  }
}

void HandleClosedListKey(Form& form, int position, Key key) {
  const Control& list = form.controls[position];
  int count = static_cast<int>(list.items.size());
  int moved = count > 0 ? MoveInList(key, list.selected, count) : -2;
  if (moved != -2) {
    // Up on the first item or Down on the last gives the same index, and then no event is
    // delivered.
    if (moved != list.selected) Choose(form, position, moved);
    return;
  }
  switch (key) {
    case Key::kF4:
    case Key::kAltDown: OpenList(form, position); break;
    case Key::kBackspace: DeliverKey(form, position, kBackspaceCode); break;
    case Key::kEnter: DeliverKey(form, position, kEnterCode); break;
    case Key::kEscape: DeliverKey(form, position, kEscapeCode); break;
    default: break;
  }
}

void Press(Form& form, int position) {
  Control& button = form.controls[position];
  if (button.onPressed) button.onPressed(button.index);
}

// The order of the tests decides who gets the input: the redraw key first, then an open list,
// which swallows typed characters, then Tab, and last the focused control.
void HandleKey(Form& form, const Input& input) {
  if (input.kind == InputKind::kKey && input.key == Key::kRedraw) {
    Repaint(form);
    return;
  }
  if (form.openList >= 0) {
    if (input.kind == InputKind::kKey) HandleOpenListKey(form, input.key);
    return;
  }
  if (form.focus < 0) return;
  if (input.kind == InputKind::kKey && (input.key == Key::kTab || input.key == Key::kBackTab)) {
    FocusNext(form, input.key == Key::kTab ? 1 : -1);
    return;
  }
  int position = form.focus;
  switch (form.controls[position].kind) {
    case ControlKind::kTextBox:
      if (input.kind == InputKind::kChar) {
        TypeIntoTextBox(form, position, input.code);
      } else {
        HandleTextBoxKey(form, position, input.key);
      }
      break;
    case ControlKind::kList:
      if (input.kind == InputKind::kChar) {
        DeliverKey(form, position, input.code);  // lists take no typed text
      } else {
        HandleClosedListKey(form, position, input.key);
      }
      break;
    case ControlKind::kButton:
      if ((input.kind == InputKind::kKey && input.key == Key::kEnter) ||
          (input.kind == InputKind::kChar && input.code == ' ')) {
        Press(form, position);
      }
      break;
    case ControlKind::kLabel:
      break;
  }
}

bool Inside(int row, int col, int top, int left, int height, int width) {
  return row >= top && row < top + height && col >= left && col < left + width;
}

void HandleClick(Form& form, int row, int col) {
  if (form.openList >= 0) {
    int position = form.openList;
    ListPopup p = PopupGeometry(form.controls[position]);
    // A click on a mark scrolls the list by one item and keeps it open.
    int markCol = p.left + p.width - 1;
    // The marks lie inside the popup, so they are tested before the item choice below.
    if (col == markCol && row == p.top && HiddenAbove(form)) {
      ScrollOpenList(form, -1);
      return;
    }
    if (col == markCol && row == p.top + p.visible - 1 && HiddenBelow(form)) {
      ScrollOpenList(form, 1);
      return;
    }
    // A click outside the popup closes it and goes no further, so a control under the click is not
    // activated.
    form.openList = -1;
    if (Inside(row, col, p.top, p.left, p.visible, p.width)) {
      // With listTop 3 and the popup's top at row 10, a click on row 12 chooses item 3 + 12 - 10 =
      // 5.
      Choose(form, position, form.listTop + row - p.top);
    }
    return;
  }
  for (size_t i = 0; i < form.controls.size(); ++i) {
    const Control& c = form.controls[i];
    if (c.kind == ControlKind::kLabel ||
        !Inside(row, col, ScreenRow(c), ScreenCol(c), c.height, c.width)) {
      continue;
    }
    int position = static_cast<int>(i);
    // Focus-lost is delivered before the click takes effect, and target is fetched afterwards
    // because that handler may change the controls.
    SetFocus(form, position);
    Control& target = form.controls[position];
    switch (target.kind) {
      case ControlKind::kTextBox:
        target.insertion = target.scroll + static_cast<size_t>(col - ScreenCol(target));
        KeepInsertionVisible(target);
        break;
      case ControlKind::kList: OpenList(form, position); break;
      case ControlKind::kButton: Press(form, position); break;
      case ControlKind::kLabel: break;
    }
    return;
  }
}

void HandleInterrupt(Form& form) {
  form.openList = -1;
  if (form.interruptButton < 0) return;
  // Moving the focus first lets the control being left receive focus-lost before the button acts.
  SetFocus(form, form.interruptButton);
  Press(form, form.interruptButton);
}

}  // namespace

void LoadForm(Form& form, Screen& screen) {
  form.screen = &screen;
  form.ended = false;
  form.openList = -1;
  if (form.onLoaded) form.onLoaded();
  // onLoaded may end the form, and then nothing is drawn. A focus it has set is kept below.
  if (form.ended) return;
  if (form.focus < 0) {
    std::vector<int> order = TabOrder(form);
    if (!order.empty()) form.focus = order.front();
  }
  Repaint(form);
  // Draws again because onRepainted may have changed what the form shows.
  Redraw(form);
}

bool HandleInput(Form& form, const Input& input) {
  switch (input.kind) {
    case InputKind::kTerminate:
    case InputKind::kEnd:
      return false;
    case InputKind::kResize:
      Repaint(form);
      break;
    case InputKind::kInterrupt:
      HandleInterrupt(form);
      break;
    case InputKind::kClick:
      // While the small-terminal notice is up, clicks and keys are ignored; a resize or an
      // interrupt is still handled.
      if (!ScreenTooSmall(*form.screen)) HandleClick(form, input.row, input.col);
      break;
    case InputKind::kKey:
    case InputKind::kChar:
      if (!ScreenTooSmall(*form.screen)) HandleKey(form, input);
      break;
  }
  if (form.ended) return false;
  Redraw(form);
  return true;
}

RunResult RunForm(Form& form, Screen& screen) {
  try {
    LoadForm(form, screen);
    while (!form.ended) {
      Input input = screen.ReadInput();
      // Tested here because HandleInput returns false for both endings and could not tell them
      // apart. Its return value is not needed, as the loop tests ended.
      if (input.kind == InputKind::kTerminate) return RunResult::kTerminated;
      if (input.kind == InputKind::kEnd) return RunResult::kInputEnded;
      HandleInput(form, input);
    }
  } catch (const RunInterrupted& interrupted) {
    return interrupted.result;
  }
  return RunResult::kEnded;
}

}  // namespace vexlor::forms
