// The voDesignData aspect classes a query may be about, and the construction
// class whose elements own each of them.
#pragma once

#include "Clustrel/host/KynTypes.h"

namespace Seekwell {

// "ConstructionPlanning:..." of the elements owning aspectClass (a name without
// schema); null for a class that is not such an aspect.
char const* OwnerClassOfAspect(Utf8String const& aspectClass);

constexpr char const* AspectSchemaPrefix = "voDesignData:";
constexpr char const* AspectRelationshipName = "SorkCore:ElementOwnsUniqueAspect";

}  // namespace Seekwell
