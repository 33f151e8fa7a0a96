// A small form for the facility's tests, with an event log. Its tab order
// differs from its screen order, as the editor's does.
#pragma once

#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/memory_screen.h"

namespace vexlor::forms::testing {

// A label, two text boxes sharing one name, a list and a button, whose callbacks append to
// `events` in the order the form calls them. The callbacks hold `this`, so the object must stay
// where it was built.
struct TestForm {
  Form form;
  std::vector<std::string> events;
  int pressedFocus = -1;  // focus when the button was last pressed

  TestForm() {
    form.caption = "Test Form";
    form.onLoaded = [this] { events.push_back("loaded"); };
    form.onRepainted = [this] { events.push_back("repainted"); };
    AddControl(form, Control{.name = "Caption", .kind = ControlKind::kLabel, .row = 2,
                             .col = 1, .width = 10, .tabIndex = 0, .caption = "Name:"});
    // Boxes 0 and 1 sit on rows 2 and 4 with tab indexes 3 and 4, after the list (1) and the
    // button (2), though they are added before both.
    for (int i = 0; i < 2; ++i) {
      Control box{.name = "Field", .index = i, .kind = ControlKind::kTextBox, .row = 2 + 2 * i,
                  .col = 12, .width = 8, .tabIndex = 3 + i};
      // Logs the code as it arrived, then changes it through the reference: 'x' is logged as 120
      // and becomes 'X', '!' becomes 0.
      box.onKeyTyped = [this](int index, int& code) {
        events.push_back("key " + std::to_string(index) + " " + std::to_string(code));
        if (code == 'x') code = 'X';
        if (code == '!') code = 0;
      };
      // Records `form.focus` as it stands during the call, so a test can check when the focus
      // moves.
      box.onFocusLost = [this](int index) {
        events.push_back("lost Field " + std::to_string(index) + " focus " +
                         std::to_string(form.focus));
      };
      AddControl(form, std::move(box));
    }
    Control list{.name = "Choice", .kind = ControlKind::kList, .row = 8, .col = 12, .width = 10,
                 .tabIndex = 1, .items = {"One", "Two", "Three"}};
    // Looks the list up in the form, since the local `list` is moved away below.
    list.onSelectionMade = [this](int) {
      events.push_back("selected " + std::to_string(ControlAt(form, "Choice").selected));
    };
    list.onKeyTyped = [this](int, int& code) {
      events.push_back("list key " + std::to_string(code));
      code = 0;
    };
    AddControl(form, std::move(list));
    Control button{.name = "Go", .kind = ControlKind::kButton, .row = 10, .col = 40,
                   .width = 10, .height = 3, .tabIndex = 2, .caption = "Go"};
    button.onPressed = [this](int) {
      events.push_back("pressed");
      pressedFocus = form.focus;
    };
    form.interruptButton = AddControl(form, std::move(button));
  }

  // `index` tells controls of one name apart: ("Field", 1) means the second box.
  int Position(const std::string& name, int index = 0) const {
    return FindControl(form, name, index);
  }
  Control& At(const std::string& name, int index = 0) { return ControlAt(form, name, index); }
};

}  // namespace vexlor::forms::testing
