// Modal message boxes over a running form, and the beep.
#pragma once

#include <string>

#include "forms/form.h"

namespace vexlor::forms {

enum class BoxButtons { kOk, kOkCancel };
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;

// Shows a centred box over the form and waits for an answer: 1 for OK, 2 for
// Cancel. Enter presses the highlighted button (OK at first); Left, Right and
// Tab move between buttons; Esc or Ctrl-C answer Cancel where there is one
// and OK otherwise.
int ShowMessageBox(Form& form, const std::string& message, const std::string& title,
                   BoxButtons buttons);

void Beep(Form& form);

}  // namespace vexlor::forms
