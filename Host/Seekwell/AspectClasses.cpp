// Aspect classes of the design data schema and their owners.
#include "Host/Seekwell/AspectClasses.h"

namespace Seekwell {

namespace {

// Finds the class that owns an aspect by a linear search through a small constant table, where
// several aspects may share an owner; the query parser reports a name that is not listed as an
// unknown class.
struct AspectOwner {
  char const* aspectClass;
  char const* ownerClass;
};

constexpr AspectOwner AspectOwners[] = {
    {"SystemComponentAssemblyInfo", "ConstructionPlanning:ConstructionAssembly"},
    {"ConstructionComponentAssemblyInfo", "ConstructionPlanning:ConstructionAssembly"},
    {"ConstructionPartInfo", "ConstructionPlanning:ConstructionPart"},
};

}  // namespace

char const* OwnerClassOfAspect(Utf8String const& aspectClass) {
  for (AspectOwner const& entry : AspectOwners)
    if (aspectClass == entry.aspectClass) return entry.ownerClass;
  return nullptr;
}

}  // namespace Seekwell
