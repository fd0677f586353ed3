// The 3D view's worker: fetches the IFC file, meshes it with web-ifc and hands
// the page ready-made buffers (see pack.js), so the page only uploads them.
// Messages to the page, in order: progress…, bounds, chunk…, done (or failed).
import { IfcAPI } from 'web-ifc';
import { globalIdsInFile } from './globalIds.js';
import { packScene } from './pack.js';

/* global CLX_WEB_IFC_WASM */
const wasmUrl = new URL(CLX_WEB_IFC_WASM, self.location.href).href;

// Started once, by whichever message comes first: a load, or a start sent ahead
// while the page is still asking whether the project has a model.
let api = null;
function webIfc() {
  if (!api) {
    api = (async () => {
      const ifc = new IfcAPI();
      // One thread: the page is not cross-origin isolated, and the worker is the thread.
      await ifc.Init(() => wasmUrl, true);
      return ifc;
    })();
  }
  return api;
}

const progress = (fraction, label) => self.postMessage({ type: 'progress', fraction, label });

async function download(url, headers) {
  progress(0, 'Downloading the model');
  const response = await fetch(url, { headers });
  if (!response.ok) {
    throw Object.assign(new Error(`the model could not be read (HTTP ${response.status})`), { status: response.status });
  }
  return new Uint8Array(await response.arrayBuffer());
}

// Every product's placed geometries, each distinct geometry copied out of
// web-ifc once. `onMesh(index, total)` reports how far it got.
function meshAll(ifc, modelId, onMesh) {
  const products = [];       // express ids, in the order met
  const placements = [];     // { element, geometry, colour: [r, g, b, a], matrix }
  const geometries = new Map();   // geometry express id → { vertices, indices }
  ifc.StreamAllMeshes(modelId, (mesh, index, total) => {
    const element = products.length;
    products.push(mesh.expressID);
    const placed = mesh.geometries;
    for (let i = 0; i < placed.size(); i++) {
      const item = placed.get(i);
      if (item.geomType !== undefined && item.geomType !== 0) continue;   // lines and points are not drawn
      const id = item.geometryExpressID;
      if (!geometries.has(id)) {
        const geometry = ifc.GetGeometry(modelId, id);
        const vertices = ifc.GetVertexArray(geometry.GetVertexData(), geometry.GetVertexDataSize()).slice();
        const indices = ifc.GetIndexArray(geometry.GetIndexData(), geometry.GetIndexDataSize()).slice();
        geometry.delete();
        geometries.set(id, { vertices, indices });
      }
      const c = item.color;
      placements.push({ element, geometry: id, colour: [c.x, c.y, c.z, c.w], matrix: item.flatTransformation });
    }
    if (index % 200 === 0) onMesh(index, total);
  });
  return { products, placements, geometries };
}

// Each product's GlobalId: from the file's text, and from web-ifc for any the
// text scan did not find.
function globalIdsOf(ifc, modelId, products, inFile) {
  const ids = products.map((expressId) => inFile.get(expressId) ?? null);
  const missing = [];
  ids.forEach((id, i) => {
    if (id === null) missing.push(i);
  });
  if (missing.length === 0) return ids;
  const lines = ifc.GetRawLinesData(
    modelId,
    missing.map((i) => products[i]),
  );
  lines.forEach((line, k) => {
    const first = line && line.arguments ? line.arguments[0] : null;
    if (first && typeof first.value === 'string') ids[missing[k]] = first.value;
  });
  return ids;
}

async function load({ url, headers }) {
  // How long each step took, for the benchmark and whoever wonders.
  const timings = {};
  let last = performance.now();
  const took = (step) => {
    const now = performance.now();
    timings[step] = now - last;
    last = now;
  };
  const bytes = await download(url, headers);
  took('download');
  const inFile = globalIdsInFile(bytes);
  took('scanGlobalIds');
  progress(0.05, 'Starting web-ifc');
  const ifc = await webIfc();
  took('start');
  progress(0.1, 'Reading the model');
  const modelId = ifc.OpenModel(bytes, { COORDINATE_TO_ORIGIN: true });
  try {
    took('open');
    const meshed = meshAll(ifc, modelId, (index, total) => progress(0.1 + (0.6 * index) / Math.max(total, 1), 'Meshing'));
    took('mesh');
    const globalIds = globalIdsOf(ifc, modelId, meshed.products, inFile);
    took('globalIds');
    packScene(meshed, {
      bounds: (bounds) => self.postMessage({ type: 'bounds', bounds }, [bounds.buffer]),
      chunk: (chunk, done) => {
        self.postMessage({ type: 'chunk', chunk }, transferables(chunk));
        progress(0.75 + 0.25 * done, 'Sending geometry');
      },
    });
    took('pack');
    self.postMessage({ type: 'done', globalIds, timings });
  } finally {
    ifc.CloseModel(modelId);
  }
}

// web-ifc's own work on the same file, nothing packed or drawn: what the
// benchmark compares the view with.
async function raw({ url, headers }) {
  const bytes = await download(url, headers);
  const ifc = await webIfc();
  const start = performance.now();
  const modelId = ifc.OpenModel(bytes, { COORDINATE_TO_ORIGIN: true });
  let triangles = 0;
  const meshed = meshAll(ifc, modelId, () => {});
  for (const { indices } of meshed.geometries.values()) triangles += indices.length / 3;
  ifc.CloseModel(modelId);
  self.postMessage({ type: 'done', ms: performance.now() - start, products: meshed.products.length, triangles });
}

function transferables(chunk) {
  return Object.values(chunk)
    .filter((value) => ArrayBuffer.isView(value))
    .map((value) => value.buffer);
}

self.onmessage = async ({ data }) => {
  try {
    if (data.type === 'start') await webIfc();
    else if (data.type === 'load') await load(data);
    else if (data.type === 'raw') await raw(data);
  } catch (error) {
    self.postMessage({ type: 'failed', reason: error && error.message ? error.message : String(error), status: error && error.status });
  }
};
