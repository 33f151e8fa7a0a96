// A record file that does not exist: it reads as empty. Both host file
// layers hand it out where a read must create nothing.
#pragma once

#include <cstring>

#include "dos/file_system.h"

namespace vexlor::dos {

class MissingInputFile : public InputFile {
 public:
  size_t ReadAt(int64_t, char* buffer, size_t size) override {
    if (size) std::memset(buffer, 0, size);
    return 0;
  }
  int64_t Size() override { return 0; }
  bool Missing() const override { return true; }
};

}  // namespace vexlor::dos
