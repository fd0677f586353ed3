// Which products of a model the view meshes, and how several workers share
// them. Every worker opens the same file and finds the same list, so an
// element's index (its place in the list) is the same in all of them and the
// page merges what they send without translating. `module` is web-ifc's
// WebAssembly module, `types` the classes from elementTypes.js.

// Express ids, ascending, of the model's products of those classes. Some turn
// out to have no shape (a storey, a stair drawn by its flights): meshing them
// streams nothing.
export function productsToMesh(module, modelId, types) {
  const found = module.GetLineIDsWithType(modelId, types);
  const ids = new Uint32Array(found.size());
  for (let i = 0; i < ids.length; i++) ids[i] = found.get(i);
  found.delete();
  return ids.sort();
}

// Workers that mesh a model between them; more than this cost more memory
// and start-up than they save.
const WorkersMaximum = 4;
// Elements a worker is given before a second one pays for its own open of the
// whole file: below this one worker alone is fastest.
const ElementsPerWorker = 1000;

// How many workers mesh a model of about `elements` elements on `cores`
// cores (elements unknown: as many as there are cores for).
export function workersFor(elements, cores) {
  const most = Math.max(1, Math.min(cores || 1, WorkersMaximum));
  if (!(elements >= 0)) return most;
  return Math.max(1, Math.min(most, Math.ceil(elements / ElementsPerWorker)));
}

// The places in the list that worker `worker` of `workers` meshes: every
// `workers`-th, so costly and cheap products spread evenly.
export function shareOf(count, worker, workers) {
  const places = [];
  for (let i = worker; i < count; i += workers) places.push(i);
  return places;
}

// web-ifc moves the model to the origin by the first shape it meshes. Each
// worker meshes the list's first product with a shape before its share, so
// all of them move it by the same amount.
export function settleOrigin(module, modelId, products) {
  let met = false;
  for (let i = 0; i < products.length && !met; i++) {
    module.StreamMeshes(modelId, [products[i]], () => {
      met = true;
    }, true);
  }
}
