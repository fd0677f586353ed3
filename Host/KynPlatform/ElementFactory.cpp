// Snapshot types by element kind.
#include "Host/KynPlatform/ElementFactory.h"

#include "Clustrel/host/Strathel.h"

namespace ElementFactory {

// Picks the snapshot's class from the element kind and moves the data into it. Plain, like a value
// with no case, falls through to the general KynElement, so the result is never null. The switch
// has no default, which lets a compiler warn about a kind without a case.
KynElementPtr Make(KynDb& db, ElementKind kind, KynElement::Data data) {
  switch (kind) {
    case ElementKind::Subject: return KynElementPtr(new Subject(db, std::move(data)));
    case ElementKind::Partition: return KynElementPtr(new InformationPartitionElement(db, std::move(data)));
    case ElementKind::Folder: return KynElementPtr(new CustomGroupFolder(db, std::move(data)));
    case ElementKind::Group: return KynElementPtr(new CustomGroup(db, std::move(data)));
    case ElementKind::PhysicalElement: return KynElementPtr(new ConstructionPhysicalElement(db, std::move(data)));
    case ElementKind::Assembly: return KynElementPtr(new ConstructionAssembly(db, std::move(data)));
    case ElementKind::Part: return KynElementPtr(new ConstructionPart(db, std::move(data)));
    case ElementKind::Plain: break;
  }
  return KynElementPtr(new KynElement(db, std::move(data)));
}

}  // namespace ElementFactory
