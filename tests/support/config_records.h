// Configuration records for tests, made whole in one expression: each test
// names the values it depends on and takes the editor's for the rest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/config_record.h"

namespace vexlor::testing {

struct RecordFields {
  std::string main = "C:\\QUAREL", node = "C:\\QUAREL", display = "C:\\QUAREL";
  // conference number and text, file-area number and text; 16: random
  std::array<int16_t, 4> colours{16, 16, 16, 16};
  int16_t clearScreen = 0;
  std::array<int16_t, 2> sorts{0, 0};  // conferences, file areas
  int16_t signature = config::kSignature;
};

// With no fields named: the record the editor proposes when there is none.
inline config::ConfigRecord MakeRecord(const RecordFields& f = {}) {
  config::ConfigRecord r;
  r.signature = f.signature;
  config::SetTextField(r.mainDirectory, f.main);
  config::SetTextField(r.nodeDirectory, f.node);
  config::SetTextField(r.displayDirectory, f.display);
  r.confNumberColour = f.colours[0];
  r.confTextColour = f.colours[1];
  r.fileNumberColour = f.colours[2];
  r.fileTextColour = f.colours[3];
  r.clearScreen = f.clearScreen;
  r.sortConferences = f.sorts[0];
  r.sortFileAreas = f.sorts[1];
  return r;
}

}  // namespace vexlor::testing
