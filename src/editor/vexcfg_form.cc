/*
 * Lays out the editor's form from one constant table and fills its lists. MakeVexcfgForm turns
 * each row of the table into a control, keeping the table's order. BuildLists then looks the lists
 * up by name and index, so it needs a form that already has those controls. The names are shared
 * with record_fields.h and the import, which find the same controls by them.
 */
#include "editor/vexcfg_form.h"

namespace vexlor::editor {
namespace {

using forms::ControlKind;

// One row of the table below. Controls that share a name, such as the three Text1 boxes, are told
// apart by index.
struct ControlPlace {
  const char* name;
  int index;
  ControlKind kind;
  // Measured in character cells inside the frame, with row and col counted from 0. A label at col
  // 2 with width 23 covers columns 2 to 24.
  int row, col, width, height;
  const char* caption;
  // Equal to the row's position in the table. Labels have a number too, though Tab does not stop
  // at them.
  int tabIndex;
};

// In the form's control order. Labels end in column 24 and fields start in
// column 26; the tab order differs from the screen order.
constexpr ControlPlace kControls[] = {
    {"Label1", 0, ControlKind::kLabel, 3, 2, 23, 1, "Main Quarel dir:", 0},
    {"Label2", 0, ControlKind::kLabel, 5, 2, 23, 1, "Node dir:", 1},
    {"Label3", 0, ControlKind::kLabel, 7, 2, 23, 1, "Display dir:", 2},
    {"Label4", 0, ControlKind::kLabel, 9, 1, 24, 1, "Color of Conf. number:", 3},
    {"Label5", 0, ControlKind::kLabel, 11, 1, 24, 1, "Color of Conf. text:", 4},
    {"Label6", 0, ControlKind::kLabel, 13, 1, 24, 1, "Color of File number:", 5},
    {"Label7", 0, ControlKind::kLabel, 15, 1, 24, 1, "Color of File text:", 6},
    {"Label9", 0, ControlKind::kLabel, 19, 1, 24, 1, "Sort Conferences:", 7},
    {"Label10", 0, ControlKind::kLabel, 21, 1, 24, 1, "Sort File Areas:", 8},
    {"Combo1", 0, ControlKind::kList, 9, 26, 18, 1, "", 9},
    {"Combo1", 1, ControlKind::kList, 11, 26, 18, 1, "", 10},
    {"Combo1", 2, ControlKind::kList, 13, 26, 18, 1, "", 11},
    {"Combo1", 3, ControlKind::kList, 15, 26, 18, 1, "", 12},
    {"Combo3", 0, ControlKind::kList, 19, 26, 15, 1, "", 13},
    {"Combo4", 0, ControlKind::kList, 21, 26, 10, 1, "", 14},
    {"Text1", 0, ControlKind::kTextBox, 3, 26, 33, 1, "", 15},
    {"Text1", 1, ControlKind::kTextBox, 5, 26, 33, 1, "", 16},
    {"Text1", 2, ControlKind::kTextBox, 7, 26, 33, 1, "", 17},
    {"Command1", 0, ControlKind::kButton, 1, 62, 14, 3, "Save", 18},
    {"Command2", 0, ControlKind::kButton, 5, 62, 14, 3, "Open", 19},
    {"Command3", 0, ControlKind::kButton, 9, 62, 14, 3, "Quit", 20},
    {"Label11", 0, ControlKind::kLabel, 1, 8, 17, 1, "Current config:", 21},
    {"Text2", 0, ControlKind::kTextBox, 1, 26, 33, 1, "", 22},
    {"Label8", 0, ControlKind::kLabel, 17, 2, 23, 1, "Clear Screen:", 23},
    {"Combo2", 0, ControlKind::kList, 17, 26, 10, 1, "", 24},
};

}  // namespace

// The lists come back empty, so an index can be selected in them only after BuildLists has run.
forms::Form MakeVexcfgForm() {
  forms::Form form;
  form.caption = "Vexlor Configuration Module v1.0";
  for (const ControlPlace& p : kControls) {
    forms::Control c;
    c.name = p.name;
    c.index = p.index;
    c.kind = p.kind;
    c.row = p.row;
    c.col = p.col;
    c.width = p.width;
    c.height = p.height;
    c.caption = p.caption;
    c.tabIndex = p.tabIndex;
    forms::AddControl(form, std::move(c));
  }
  return form;
}

// The order of the items is part of the file format, because the record stores positions and not
// names. "Default" at index 15 is stored as 16, while the option lists store the index itself, so
// "By Network" is 2. Moving an item would change what existing records mean.
void BuildLists(forms::Form& form) {
  // The four elements of Combo1 match kColourListCount in record_fields.h.
  for (int i = 0; i < 4; ++i) {
    forms::Control& list = forms::ControlAt(form, "Combo1", i);
    for (const char* name : kColourNames) forms::AddItem(list, name);
  }
  for (const char* item : {"No", "Yes"}) forms::AddItem(forms::ControlAt(form, "Combo2"), item);
  for (const char* item : {"No", "By Conf", "By Network"}) {
    forms::AddItem(forms::ControlAt(form, "Combo3"), item);
  }
  for (const char* item : {"No", "Yes"}) forms::AddItem(forms::ControlAt(form, "Combo4"), item);
}

}  // namespace vexlor::editor
