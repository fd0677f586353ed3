// The view's workers sharing one model in the page: whatever their number,
// each element is meshed by exactly one of them, and every element comes with
// the same triangles, box and GlobalId as when one worker meshes it all.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const setup = h.missingSetup() || false;
const fzk = h.sharedModel('AC20-FZK-Haus.ifc');

// In the page: `workers` workers load the served model as the view hands it
// to them; per element met, which worker met it, its triangles (counted from
// the chunks it was sent in), its box and its GlobalId.
function meshWith(page, workers) {
  return page.evaluate(async (count) => {
    const { view } = document.getElementById('model');
    const token = sessionStorage.getItem('clustrel.token');
    const response = await fetch('/api/model', { headers: { Authorization: `Bearer ${token}` } });
    const bytes = new Uint8Array(await response.arrayBuffer());
    const results = await Promise.all(
      Array.from({ length: count }, (_, w) => new Promise((resolve, reject) => {
        const worker = new Worker(view.workerUrl, { type: 'module' });
        const triangles = new Map();
        const add = (element, n) => triangles.set(element, (triangles.get(element) || 0) + n);
        let bounds = null;
        worker.onmessage = ({ data }) => {
          if (data.type === 'bounds') bounds = data.bounds;
          else if (data.type === 'chunk') {
            const { chunk } = data;
            if (chunk.kind === 'instanced') for (const element of chunk.elements) add(element, chunk.indices.length / 3);
            else for (let t = 0; t < chunk.indices.length; t += 3) add(chunk.elements[chunk.indices[t]], 1);
          } else if (data.type === 'failed') reject(new Error(data.reason));
          else if (data.type === 'done') {
            worker.terminate();
            resolve({ ...data, bounds, triangles });
          }
        };
        worker.postMessage({ type: 'load', bytes: bytes.slice(), worker: w, workers: count });
      })),
    );
    const elements = [];
    const stray = [];
    results.forEach(({ met, bounds, triangles }, w) => {
      const own = new Set(met);
      for (const element of triangles.keys()) if (!own.has(element)) stray.push({ worker: w, element });
      for (const element of met) {
        elements.push({
          element,
          worker: w,
          triangles: triangles.get(element) || 0,
          box: Array.from(bounds.subarray(element * 6, element * 6 + 6)),
          globalId: results[0].globalIds[element],
        });
      }
    });
    elements.sort((a, b) => a.element - b.element);
    return { products: results.map((result) => result.products), elements, stray };
  }, workers);
}

for (const model of [
  { name: 'the FZK house', skip: setup || (!fzk && 'no shared data on this machine (AC20-FZK-Haus.ifc)'), make: () => h.importProject(fzk) },
  { name: 'a generated building', skip: setup || h.missingSampleIfc() || false, make: () => h.sampleIfcProject(['--storeys', '2', '--bays', '3', '2']) },
]) {
  describe(`${model.name} meshed by several workers`, { skip: model.skip }, () => {
    let project;
    let server;
    let browser;
    let page;
    let loaded;
    before(async () => {
      project = model.make();
      server = await h.startServer(project);
      browser = await h.openBrowser();
      page = await h.openPage(browser, server);
      loaded = await h.modelReady(page);
    });
    after(async () => {
      if (browser) await browser.close();
      if (server) await server.stop();
      if (project) {
        project.remove();
        if (project.removeModel) project.removeModel();
      }
    });

    test('the page meshes it in one worker, its elements being too few to share', () => {
      assert.equal(loaded.workers, 1);
    });

    test('each element is meshed once, as one worker meshes it', async () => {
      const one = await meshWith(page, 1);
      assert.equal(one.elements.length, loaded.drawn.length + loaded.unknown, 'one worker meets what the view draws');
      assert.ok(one.elements.every((e) => e.triangles > 0), 'every element met has triangles');
      for (const workers of [3, 4]) {
        const many = await meshWith(page, workers);
        assert.deepEqual(many.stray, [], `${workers} workers: triangles sent only for the elements each met`);
        assert.deepEqual(new Set(many.products), new Set(one.products), `${workers} workers list the same products`);
        const elements = many.elements.map((e) => e.element);
        assert.equal(new Set(elements).size, elements.length, `${workers} workers: no element met twice`);
        assert.ok(new Set(many.elements.map((e) => e.worker)).size > 1, `${workers} workers: the work was shared`);
        const strip = ({ worker, ...rest }) => rest;
        assert.deepEqual(many.elements.map(strip), one.elements.map(strip), `${workers} workers against one`);
      }
    });
  });
}
