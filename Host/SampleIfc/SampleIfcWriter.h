// Writes a generated building as an IFC4 file: the project with its units and
// contexts, a site, a building and its storeys, then storey by storey every
// element with its placement, body, material and property sets, and the
// relations that tie them to their storey or assembly. The same options give
// the same bytes: GlobalIds come from the seed and the header's date is fixed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "Host/SampleIfc/SampleIfcLayout.h"
#include "Host/Util/HostStatus.h"

struct SampleIfcCounts {
  std::map<std::string, uint64_t> elements;   // by IFC class ("IfcWall")
  uint64_t totalElements = 0;
  uint64_t assemblies = 0;      // elements that aggregate others (stairs, trusses)
  uint64_t storeys = 0;
  uint64_t instances = 0;       // entity instances of the file
};

namespace SampleIfcWriter {

// The most elements a model may have, and the most storeys or bays along one side.
constexpr uint64_t MaxElements = 1'000'000;
constexpr int MaxStoreysOrBays = 1000;

// Empty for options a model can be made of, else why not ("--storeys must be ...").
std::string CheckOptions(SampleIfcOptions const& options);

// Writes the model into out (opened for writing by the caller). An Io failure when a write fails.
HostStatus Write(SampleIfcOptions const& options, std::FILE* out, SampleIfcCounts& counts);

// Writes the model to path through a temporary file beside it, moved into place
// when complete: a failure leaves no file behind. Refused when path exists and
// replace is not set, or when the options are bad (BadInput, the reason of CheckOptions).
HostStatus WriteFile(SampleIfcOptions const& options, std::string const& path, bool replace, SampleIfcCounts& counts);

}  // namespace SampleIfcWriter
