// The classes the view's workers mesh: every product class of every schema
// web-ifc reads that web-ifc counts as an element, without the ones its
// StreamAllMeshes leaves out (voids and rooms). Worked out in Node when the
// page is built, so the workers need none of web-ifc's schema tables.
import { IFCOPENINGELEMENT, IFCOPENINGSTANDARDCASE, IFCPRODUCT, IFCSPACE, InheritanceDef } from 'web-ifc';

const LeftOut = new Set([IFCOPENINGELEMENT, IFCOPENINGSTANDARDCASE, IFCSPACE]);

// `ifc`: a started IfcAPI (IsIfcElement asks its WebAssembly).
export function elementTypes(ifc) {
  const types = new Set();
  for (const schema of Object.values(InheritanceDef)) {
    for (const type of [IFCPRODUCT, ...(schema[IFCPRODUCT] || [])]) {
      if (!LeftOut.has(type) && ifc.IsIfcElement(type)) types.add(type);
    }
  }
  return [...types].sort((a, b) => a - b);
}
