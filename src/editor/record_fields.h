// Which control of the form feeds which field of the record.
#pragma once

#include <array>

#include "config/config_record.h"

namespace vexlor::editor {

constexpr int kDirectoryFieldCount = 3;
constexpr int kColourListCount = 4;

// Text1 element i.
constexpr std::array<config::TextField config::ConfigRecord::*, kDirectoryFieldCount>
    kDirectoryFields = {&config::ConfigRecord::mainDirectory,
                        &config::ConfigRecord::nodeDirectory,
                        &config::ConfigRecord::displayDirectory};

// Combo1 element i; the stored value is the selected index + 1.
constexpr std::array<int16_t config::ConfigRecord::*, kColourListCount> kColourFields = {
    &config::ConfigRecord::confNumberColour, &config::ConfigRecord::confTextColour,
    &config::ConfigRecord::fileNumberColour, &config::ConfigRecord::fileTextColour};

// The option lists; the stored value is the selected index.
struct OptionList {
  const char* list;
  int16_t config::ConfigRecord::*field;
};
constexpr std::array<OptionList, 3> kOptionLists = {{
    {"Combo2", &config::ConfigRecord::clearScreen},
    {"Combo3", &config::ConfigRecord::sortConferences},
    {"Combo4", &config::ConfigRecord::sortFileAreas},
}};

}  // namespace vexlor::editor
