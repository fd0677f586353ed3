// web-ifc for the view's workers: its WebAssembly module and boolean kernel,
// started as web-ifc's IfcAPI starts them, and the few calls the workers make.
// IfcAPI itself comes with every schema's classes (3.5 MB a worker parsed and
// ran before doing anything); `web-ifc-core` is the part of web-ifc's bundle
// without them (see build.mjs).
import { require_geokernel, require_web_ifc } from 'web-ifc-core';

// IfcAPI's defaults for a model's settings (every field must be given).
const Settings = {
  ALLOW_INCOMPATIBLE_SCHEMA_ALIASES: true,
  COORDINATE_TO_ORIGIN: false,
  CIRCLE_SEGMENTS: 12,
  TAPE_SIZE: 67108864,
  MEMORY_LIMIT: 2147483648,
  LINEWRITER_BUFFER: 1e4,
  TOLERANCE_PLANE_INTERSECTION: 1e-4,
  TOLERANCE_PLANE_DEVIATION: 1e-4,
  TOLERANCE_BACK_DEVIATION_DISTANCE: 1e-4,
  TOLERANCE_INSIDE_OUTSIDE_PERIMETER: 1e-10,
  TOLERANCE_SCALAR_EQUALITY: 1e-4,
  PLANE_REFIT_ITERATIONS: 1,
  BOOLEAN_UNION_THRESHOLD: 150,
  EXPORT_POLYLINES: false,
};
const LogErrorsOnly = 4;

// `compiled`: the WebAssembly.Module of `wasmUrl` when the caller compiled it
// already (else it is fetched and compiled here).
export async function startWebIfc(wasmUrl, compiled = null) {
  // Booleans web-ifc leaves open are redone by the kernel, as IfcAPI sets it up.
  const geokernel = require_geokernel();
  globalThis.__morphBool = (op, a, b, options) => geokernel.webifcBool(op, a, b, options);
  const options = { noInitialRun: true, locateFile: () => wasmUrl };
  // web-ifc's loader would wait for ever on an instance that fails to come.
  let refuse = null;
  const refused = new Promise((resolve, reject) => {
    refuse = reject;
  });
  if (compiled) {
    options.instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled), refuse);
      return {};
    };
  }
  const module = await Promise.race([require_web_ifc()(options), refused]);
  module.SetLogLevel(LogErrorsOnly);
  return new WebIfc(module);
}

export class WebIfc {
  constructor(module) {
    this.module = module;
  }

  // A model id; throws when web-ifc cannot read the bytes.
  openModel(bytes, settings = {}) {
    const modelId = this.module.OpenModel({ ...Settings, ...settings }, (destination, offset, size) => {
      const count = Math.max(0, Math.min(bytes.byteLength - offset, size));
      this.module.HEAPU8.set(bytes.subarray(offset, offset + count), destination);
      return count;
    });
    if (modelId < 0) throw new Error('web-ifc could not read the model');
    return modelId;
  }

  closeModel(modelId) {
    this.module.CloseModel(modelId);
  }

  streamMeshes(modelId, expressIds, onMesh) {
    this.module.StreamMeshes(modelId, expressIds, onMesh, true);
  }

  streamAllMeshes(modelId, onMesh) {
    this.module.StreamAllMeshes(modelId, onMesh, true);
  }

  // One geometry's vertices (position and normal, six floats each) and
  // triangles, copied out of web-ifc's memory.
  shape(modelId, geometryId) {
    const geometry = this.module.GetGeometry(modelId, geometryId);
    const vertexAt = geometry.GetVertexData() / 4;
    const indexAt = geometry.GetIndexData() / 4;
    const vertices = this.module.HEAPF32.slice(vertexAt, vertexAt + geometry.GetVertexDataSize());
    const indices = this.module.HEAPU32.slice(indexAt, indexAt + geometry.GetIndexDataSize());
    geometry.delete();
    return { vertices, indices };
  }

  // Each line's type and arguments as web-ifc reads them, without its classes.
  rawLines(modelId, expressIds) {
    return this.module.GetLines(modelId, expressIds);
  }

  // web-ifc's memory only grows: its size now is the most it has held.
  memoryBytes() {
    return this.module.HEAPU8.buffer.byteLength;
  }
}
