// The editor's one form, Vexcfg: every control at its place, with its name,
// caption and tab index. The handlers are bound by the editor.
#pragma once

#include <array>

#include "forms/form.h"

namespace vexlor::editor {

// The colour lists' items; an item's position from 1 is the stored value.
constexpr std::array<const char*, 17> kColourNames = {
    "Blue",        "Green",      "Cyan",      "Red",           "Magenta", "Brown",
    "White",       "Dark Grey",  "Light Blue", "Light Green",  "Light Cyan",
    "Light Red",   "Light Magenta", "Yellow", "Bright White",  "Default", "Random"};

// The form with its controls and no list items yet.
forms::Form MakeVexcfgForm();

// Fills the colour and option lists, leaving none of them selected.
void BuildLists(forms::Form& form);

}  // namespace vexlor::editor
