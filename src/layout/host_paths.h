// The directories of the configuration and the host file paths derived from them.
#pragma once

#include <string>

#include "config/config_record.h"

namespace vexlor::layout {

struct HostPaths {
  std::string mainDirectory;     // as configured, trailing blanks removed
  std::string nodeDirectory;
  std::string configuredDisplayDirectory;
  std::string displayDirectory;  // completed with DISPLAY, no trailing "\"
  std::string conferenceDataPath;
  std::string fileAreaDataPath;
  std::string userSupplementalPath;
  std::string nodeInformationPath;
};

HostPaths DeriveHostPaths(const config::ConfigRecord& record);

}  // namespace vexlor::layout
