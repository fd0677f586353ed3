// The `sample` command: creates a reference project and describes it in one
// JSON line.
#pragma once

#include <iosfwd>
#include <string>

#include "Host/Sample/ReferenceProject.h"

struct SampleCommand {
  std::string path;
  ReferenceProjectOptions options;
  bool force = false;   // replace an existing file
};

// Exit code: 0 done, 2 refused (the file exists) or the project cannot be made.
int RunSample(SampleCommand const& command, std::ostream& out, std::ostream& err);
