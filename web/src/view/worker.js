// The 3D view's worker: meshes its share of the IFC file's products with
// web-ifc and hands the page ready-made buffers (see pack.js), so the page
// only uploads them. Messages to the page, in order: progress…, bounds,
// chunk…, done (or failed).
import { globalIdsInFile } from './globalIds.js';
import { packScene } from './pack.js';
import { productsToMesh, settleOrigin, shareOf } from './products.js';
import { startWebIfc } from './webIfc.js';

// How long after the worker was made its code had been read and run.
const scriptMs = performance.now();

/* global CLX_WEB_IFC_WASM, CLX_ELEMENT_TYPES */
const wasmUrl = new URL(CLX_WEB_IFC_WASM, self.location.href).href;
// The product classes meshed (elementTypes.js, worked out when the page was built).
const elementTypes = CLX_ELEMENT_TYPES;

// Started once, by whichever message comes first: a load, or a start sent ahead
// while the page is still asking whether the project has a model.
let api = null;
// `wasm`: web-ifc's WebAssembly compiled by the page, if it sent it first.
function webIfc(wasm = null) {
  // One thread: the page is not cross-origin isolated, and the worker is the thread.
  if (!api) api = startWebIfc(wasmUrl, wasm);
  return api;
}

const progress = (fraction, label) => self.postMessage({ type: 'progress', fraction, label });

async function download(url, headers) {
  const response = await fetch(url, { headers });
  if (!response.ok) {
    throw Object.assign(new Error(`the model could not be read (HTTP ${response.status})`), { status: response.status });
  }
  return new Uint8Array(await response.arrayBuffer());
}

// The placed geometries of the products at `places` in `products` (all of
// them when `places` is null), each distinct geometry copied out of web-ifc
// once. An element is a product's place in the list; `met` lists those that
// had a shape. `onMesh(index, total)` reports how far it got.
function meshProducts(ifc, modelId, products, places, onMesh) {
  const placements = [];     // { element, geometry, colour: [r, g, b, a], matrix }
  const geometries = new Map();   // geometry express id → { vertices, indices }
  const met = [];
  const placeOf = new Map();
  const ids = [];
  for (const place of places || products.keys()) {
    placeOf.set(products[place], place);
    ids.push(products[place]);
  }
  ifc.streamMeshes(modelId, ids, (mesh, index) => {
    const element = placeOf.get(mesh.expressID);
    met.push(element);
    const placed = mesh.geometries;
    for (let i = 0; i < placed.size(); i++) {
      const item = placed.get(i);
      if (item.geomType !== undefined && item.geomType !== 0) continue;   // lines and points are not drawn
      const id = item.geometryExpressID;
      if (!geometries.has(id)) geometries.set(id, ifc.shape(modelId, id));
      const c = item.color;
      placements.push({ element, geometry: id, colour: [c.x, c.y, c.z, c.w], matrix: item.flatTransformation });
    }
    if (index % 200 === 0) onMesh(index, ids.length);
  });
  return { products, placements, geometries, met };
}

// Every listed product's GlobalId (null where it has none): from the file's
// text (`inFile`, see globalIds.js), and from web-ifc for any the text scan
// did not find.
function globalIdsOf(ifc, modelId, products, inFile) {
  const ids = Array.from(products, (expressId) => inFile.get(expressId) ?? null);
  const missing = [];
  ids.forEach((id, i) => {
    if (id === null) missing.push(i);
  });
  if (missing.length === 0) return ids;
  const lines = ifc.rawLines(
    modelId,
    missing.map((i) => products[i]),
  );
  lines.forEach((line, k) => {
    const first = line && line.arguments ? line.arguments[0] : null;
    if (first && typeof first.value === 'string') ids[missing[k]] = first.value;
  });
  return ids;
}

// One worker's share of the load: `worker` of `workers` all opening the same
// bytes. Worker 0 also answers every product's GlobalId.
async function load({ bytes, worker = 0, workers = 1 }) {
  // How long each step took, for the benchmark and whoever wonders.
  const timings = { script: scriptMs, waited: performance.now() };
  let last = performance.now();
  const took = (step) => {
    const now = performance.now();
    timings[step] = now - last;
    last = now;
  };
  // Read while web-ifc may still be starting.
  const inFile = worker === 0 ? globalIdsInFile(bytes) : null;
  took('scanGlobalIds');
  progress(0.05, 'Starting web-ifc');
  const ifc = await webIfc();
  took('start');
  progress(0.1, 'Reading the model');
  const modelId = ifc.openModel(bytes, { COORDINATE_TO_ORIGIN: true });
  try {
    took('open');
    const products = productsToMesh(ifc.module, modelId, elementTypes);
    // Alone, a worker meshes the list's first shape first anyway.
    if (workers > 1) settleOrigin(ifc.module, modelId, products);
    took('products');
    const places = shareOf(products.length, worker, workers);
    const meshed = meshProducts(ifc, modelId, products, places, (index, total) =>
      progress(0.1 + (0.6 * index) / Math.max(total, 1), 'Meshing'),
    );
    took('mesh');
    const globalIds = worker === 0 ? globalIdsOf(ifc, modelId, products, inFile) : null;
    took('globalIds');
    packScene(meshed, {
      bounds: (bounds) => self.postMessage({ type: 'bounds', bounds }, [bounds.buffer]),
      chunk: (chunk, done) => {
        self.postMessage({ type: 'chunk', chunk }, transferables(chunk));
        progress(0.75 + 0.25 * done, 'Sending geometry');
      },
    });
    took('pack');
    const met = Int32Array.from(meshed.met);
    const wasmBytes = ifc.memoryBytes();
    self.postMessage({ type: 'done', products: products.length, met, globalIds, timings, wasmBytes }, [met.buffer]);
  } finally {
    ifc.closeModel(modelId);
  }
}

// web-ifc's own work on the same file, nothing packed or drawn: what the
// benchmark compares the view with.
async function raw({ url, headers }) {
  const bytes = await download(url, headers);
  const ifc = await webIfc();
  const start = performance.now();
  const modelId = ifc.openModel(bytes, { COORDINATE_TO_ORIGIN: true });
  let triangles = 0;
  let products = 0;
  const geometries = new Map();
  ifc.streamAllMeshes(modelId, (mesh) => {
    products++;
    const placed = mesh.geometries;
    for (let i = 0; i < placed.size(); i++) {
      const item = placed.get(i);
      if (item.geomType !== undefined && item.geomType !== 0) continue;
      const id = item.geometryExpressID;
      if (!geometries.has(id)) geometries.set(id, ifc.shape(modelId, id));
    }
  });
  for (const { indices } of geometries.values()) triangles += indices.length / 3;
  ifc.closeModel(modelId);
  self.postMessage({ type: 'done', ms: performance.now() - start, products, triangles });
}

function transferables(chunk) {
  return Object.values(chunk)
    .filter((value) => ArrayBuffer.isView(value))
    .map((value) => value.buffer);
}

self.onmessage = async ({ data }) => {
  try {
    if (data.type === 'start') await webIfc(data.wasm);
    else if (data.type === 'load') await load(data);
    else if (data.type === 'raw') await raw(data);
  } catch (error) {
    self.postMessage({ type: 'failed', reason: error && error.message ? error.message : String(error), status: error && error.status });
  }
};
