// The products the view's workers share out, checked against web-ifc's own
// IfcAPI in Node: meshing the list streams exactly the products StreamAllMeshes
// streams, and workers that each settle the origin first and mesh their share
// place every product exactly where one worker meshing all of them does.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { IfcAPI } from 'web-ifc';
import * as h from './harness.mjs';
import { elementTypes } from '../src/view/elementTypes.js';
import { productsToMesh, settleOrigin, shareOf, workersFor } from '../src/view/products.js';

const shared = ['AC20-FZK-Haus.ifc', 'Duplex.ifc', 'AISC-Sculpture.ifc'].map((name) => ({ name, path: h.sharedModel(name) })).filter((model) => model.path);
const sampleMissing = h.missingSetup() || h.missingSampleIfc();

// Per product streamed: its geometries and where they are placed, as text.
function streamed(ifc, modelId, stream) {
  const out = new Map();
  stream((mesh) => {
    assert.equal(out.has(mesh.expressID), false, `product #${mesh.expressID} streamed twice`);
    const placed = [];
    for (let i = 0; i < mesh.geometries.size(); i++) {
      const item = mesh.geometries.get(i);
      placed.push(`${item.geometryExpressID}@${Array.from(item.flatTransformation, (v) => v.toFixed(5)).join(',')}`);
    }
    out.set(mesh.expressID, placed.join(' '));
  });
  return out;
}

describe('the products the view meshes', () => {
  const ifc = new IfcAPI();
  const models = [...shared];
  let sample = null;
  before(async () => {
    await ifc.Init(undefined, true);
    if (!sampleMissing) {
      sample = h.sampleIfcProject(['--storeys', '2', '--bays', '3', '2']);
      models.push({ name: 'sample-ifc', path: sample.model });
    }
  });
  after(() => {
    if (sample) {
      sample.remove();
      sample.removeModel();
    }
  });

  const open = (bytes) => ifc.OpenModel(bytes, { COORDINATE_TO_ORIGIN: true });

  test('are what StreamAllMeshes streams, each once', { skip: models.length === 0 && sampleMissing }, () => {
    assert.ok(models.length > 0);
    for (const { name, path } of models) {
      const bytes = new Uint8Array(readFileSync(path));
      const whole = open(bytes);
      const all = streamed(ifc, whole, (callback) => ifc.StreamAllMeshes(whole, callback));
      ifc.CloseModel(whole);
      const listed = open(bytes);
      const products = productsToMesh(ifc.wasmModule, listed, elementTypes(ifc));
      const ours = streamed(ifc, listed, (callback) => ifc.StreamMeshes(listed, [...products], callback));
      ifc.CloseModel(listed);
      assert.ok(all.size > 0, name);
      assert.deepEqual([...ours.keys()].sort((a, b) => a - b), [...all.keys()].sort((a, b) => a - b), name);
    }
  });

  test('shared among workers are placed as one worker places them', { skip: models.length === 0 && sampleMissing }, () => {
    for (const { name, path } of models) {
      const bytes = new Uint8Array(readFileSync(path));
      const meshShare = (worker, workers) => {
        const modelId = open(bytes);
        const products = productsToMesh(ifc.wasmModule, modelId, elementTypes(ifc));
        // As the view's worker does: alone, it meshes the first shape first anyway.
        if (workers > 1) settleOrigin(ifc.wasmModule, modelId, products);
        const ids = shareOf(products.length, worker, workers).map((place) => products[place]);
        const out = streamed(ifc, modelId, (callback) => ifc.StreamMeshes(modelId, ids, callback));
        ifc.CloseModel(modelId);
        return out;
      };
      const one = meshShare(0, 1);
      for (const workers of [2, 3]) {
        const merged = new Map();
        for (let worker = 0; worker < workers; worker++) {
          for (const [id, placed] of meshShare(worker, workers)) {
            assert.equal(merged.has(id), false, `${name}: product #${id} meshed by two of ${workers} workers`);
            merged.set(id, placed);
          }
        }
        assert.deepEqual(merged, one, `${name}, ${workers} workers`);
      }
    }
  });

  test('are shared out whole, each place to one worker', () => {
    for (const [count, workers] of [[0, 3], [1, 4], [7, 1], [10, 3], [12, 4]]) {
      const places = [];
      for (let worker = 0; worker < workers; worker++) places.push(...shareOf(count, worker, workers));
      assert.deepEqual(places.sort((a, b) => a - b), [...Array(count).keys()], `${count} over ${workers}`);
    }
  });

  test('are meshed by one worker for a small model and by up to four, each with a core, for a large one', () => {
    const cases = [
      { elements: 82, cores: 16, want: 1 },
      { elements: 0, cores: 16, want: 1 },
      { elements: 100000, cores: 16, want: 4 },
      { elements: 100000, cores: 2, want: 2 },
      { elements: 100000, cores: undefined, want: 1 },
      { elements: undefined, cores: 16, want: 4 },
      { elements: NaN, cores: 3, want: 3 },
    ];
    for (const { elements, cores, want } of cases) assert.equal(workersFor(elements, cores), want, `${elements} elements on ${cores} cores`);
  });
});
