/*
 * Builds forms, changes control state and moves the focus, without drawing or reading input.
 * Controls live in one vector and are named by position, which stays valid as controls are added,
 * while a reference from ControlAt can dangle after AddControl. TabOrder derives the focus
 * sequence afresh on each call and FocusNext steps through it. Both forms of SetFocus end in the
 * one that tells the losing control before the change.
 */
#include "forms/form.h"

#include <algorithm>
#include <stdexcept>

namespace vexlor::forms {

int AddControl(Form& form, Control control) {
  form.controls.push_back(std::move(control));
  return static_cast<int>(form.controls.size()) - 1;
}

int FindControl(const Form& form, const std::string& name, int index) {
  for (size_t i = 0; i < form.controls.size(); ++i) {
    if (form.controls[i].name == name && form.controls[i].index == index) {
      return static_cast<int>(i);
    }
  }
  throw std::out_of_range("no control " + name + "(" + std::to_string(index) + ")");
}

Control& ControlAt(Form& form, const std::string& name, int index) {
  return form.controls[FindControl(form, name, index)];
}

const Control& ControlAt(const Form& form, const std::string& name, int index) {
  return form.controls[FindControl(form, name, index)];
}

void SetText(Control& textBox, std::string text) {
  textBox.text = std::move(text);
  textBox.insertion = 0;
  textBox.scroll = 0;
}

void AddItem(Control& list, std::string item) { list.items.push_back(std::move(item)); }

void SetSelectedIndex(Control& list, int index) {
  bool inRange = index >= 0 && index < static_cast<int>(list.items.size());
  list.selected = inRange ? index : -1;
}

std::vector<int> TabOrder(const Form& form) {
  std::vector<int> order;
  for (size_t i = 0; i < form.controls.size(); ++i) {
    if (form.controls[i].kind != ControlKind::kLabel) order.push_back(static_cast<int>(i));
  }
  // Stable, so controls with equal tabIndex keep the order they were added in.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return form.controls[a].tabIndex < form.controls[b].tabIndex;
  });
  return order;
}

void SetFocus(Form& form, int position) {
  if (position == form.focus) return;
  if (form.focus >= 0) {
    Control& losing = form.controls[form.focus];
    // form.focus still names the losing control while this handler runs.
    if (losing.onFocusLost) losing.onFocusLost(losing.index);
  }
  form.focus = position;
}

void SetFocus(Form& form, const std::string& name, int index) {
  SetFocus(form, FindControl(form, name, index));
}

void FocusNext(Form& form, int step) {
  std::vector<int> order = TabOrder(form);
  if (order.empty()) return;
  auto at = std::find(order.begin(), order.end(), form.focus);
  int n = static_cast<int>(order.size());
  // A focus outside the order counts as -1 going forward and 0 going back: with 4 controls, step
  // -1 gives (0 - 1 + 4) % 4 = 3, the last.
  int current = at == order.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - order.begin());
  SetFocus(form, order[((current + step) % n + n) % n]);
}

void EndForm(Form& form) { form.ended = true; }

}  // namespace vexlor::forms
