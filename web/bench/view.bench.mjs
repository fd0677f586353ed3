// The 3D view's benchmark: for each model, the page of a real `serve` on an
// imported project, timed until every mesh is drawn, beside web-ifc's own
// parse and mesh of the same file in a worker of the same page (no packing,
// nothing drawn); then the page's memory, one pick and colouring up to 10,000
// elements. Prints a markdown table.
//   node web/bench/view.bench.mjs [MODEL.ifc ...]
// CLX_HOST_BIN and CLX_WEB_ROOT name the built host and page (default: build/).
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
process.env.CLX_HOST_BIN ||= join(root, 'build/clustrel-host');
process.env.CLX_WEB_ROOT ||= join(root, 'build/web');
const h = await import('../tests/harness.mjs');

// The generated models: options for `sample-ifc` and the elements they hold, about.
const Generated = [
  { name: 'sample-ifc 10k', options: ['--storeys', '10', '--bays', '11', '10'] },
  { name: 'sample-ifc 100k', options: ['--storeys', '30', '--bays', '20', '20'] },
];

function models() {
  const given = process.argv.slice(2);
  if (given.length) return given.map((path) => ({ name: basename(path), make: () => h.importProject(path) }));
  const list = [];
  for (const file of ['AC20-FZK-Haus.ifc', 'Duplex.ifc']) {
    const path = h.sharedModel(file);
    if (path) list.push({ name: file, make: () => h.importProject(path) });
    else console.error(`view bench: ${file} left out (no shared data on this machine)`);
  }
  const missing = h.missingSampleIfc();
  if (missing) console.error(`view bench: generated models left out (${missing})`);
  else for (const model of Generated) list.push({ name: model.name, make: () => h.sampleIfcProject(model.options) });
  return list;
}

// In the page: the model pane's load, timed from the view's load call and from
// the page's start to the drawn frame, then web-ifc alone on the same file,
// then a pick and colouring.
async function measure(page) {
  return page.evaluate(async () => {
    const pane = document.getElementById('model');
    const loaded = await pane.ready;
    if (!loaded.hasModel || loaded.failed) throw new Error(`the model was not drawn: ${pane.textContent}`);
    const view = pane.view;
    const token = sessionStorage.getItem('clustrel.token');
    const headers = { Authorization: `Bearer ${token}` };
    const raw = await new Promise((resolve, reject) => {
      const worker = new Worker(view.workerUrl, { type: 'module' });
      worker.onmessage = ({ data }) => {
        if (data.type === 'done') resolve(data);
        else if (data.type === 'failed') reject(new Error(data.reason));
        if (data.type === 'done' || data.type === 'failed') worker.terminate();
      };
      worker.postMessage({ type: 'raw', url: new URL('/api/model', location.href).href, headers });
    });

    // A frame again, everything on the GPU already: what the first frame cost beyond drawing.
    let t = performance.now();
    view.drawNow();
    const frameMs = performance.now() - t;
    const { triangles, calls } = view.renderer.info.render;
    const rect = view.canvas.getBoundingClientRect();
    view.viewFrom('iso');
    t = performance.now();
    view.pick(rect.left + rect.width / 2, rect.top + rect.height / 2);
    const pickMs = performance.now() - t;
    // The same click again, nothing changed in between.
    t = performance.now();
    view.pick(rect.left + rect.width / 2, rect.top + rect.height / 2);
    const pickAgainMs = performance.now() - t;

    const ids = loaded.drawn.slice(0, 10000);
    const palette = ['#1b9e77', '#d95f02', '#7570b3', '#e7298a', '#66a61e', '#e6ab02'];
    const colours = new Map(ids.map((id, i) => [id, palette[i % palette.length]]));
    t = performance.now();
    view.colourBy(colours);
    view.drawNow();
    const colourMs = performance.now() - t;
    return {
      products: raw.products,
      drawn: loaded.drawn.length,
      triangles,
      calls,
      viewMs: loaded.ms,
      openMs: loaded.at,
      rawMs: raw.ms,
      pickMs,
      pickAgainMs,
      frameMs,
      coloured: ids.length,
      colourMs,
      steps: loaded.timings || {},
      workers: loaded.workers,
      wasmMb: loaded.wasmBytes / 2 ** 20,
    };
  });
}

async function heapMegabytes(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('HeapProfiler.collectGarbage');
  await session.send('Performance.enable');
  const { metrics } = await session.send('Performance.getMetrics');
  const used = metrics.find((metric) => metric.name === 'JSHeapUsedSize');
  return used ? used.value / 2 ** 20 : NaN;
}

const missing = h.missingSetup() || (!existsSync(process.env.CLX_HOST_BIN) && 'no built clustrel-host');
if (missing) {
  console.error(`view bench: ${missing}`);
  process.exit(2);
}

const rows = [];
const browser = await h.openBrowser();
try {
  for (const model of models()) {
    const project = model.make();
    const server = await h.startServer(project);
    try {
      const page = await h.openPage(browser, server);
      const result = await measure(page);
      result.heapMb = await heapMegabytes(page);
      rows.push({ name: model.name, ...result });
      console.error(`view bench: ${model.name} done`);
      await page.context().close();
    } finally {
      await server.stop();
      project.remove();
      if (project.removeModel) project.removeModel();
    }
  }
} finally {
  await browser.close();
}

const ms = (value) => (value < 10 ? value.toFixed(1) : Math.round(value).toLocaleString('en'));
const us = (total, count) => ((total * 1000) / Math.max(count, 1)).toFixed(0);
console.log('| model | elements drawn | triangles | draw calls | view: load to drawn (ms) | page start to drawn (ms) | web-ifc alone: parse + mesh (ms) | view µs/element | web-ifc µs/element | page JS heap (MB) | workers, web-ifc memory (MB) | a frame again (ms) | pick (ms, fresh id buffer / again) | colouring (elements, ms) |');
console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
for (const r of rows) {
  console.log(
    `| ${r.name} | ${r.drawn.toLocaleString('en')} | ${r.triangles.toLocaleString('en')} | ${r.calls} | ${ms(r.viewMs)} | ${ms(r.openMs)} | ${ms(r.rawMs)} | ${us(r.viewMs, r.products)} | ${us(r.rawMs, r.products)} | ${r.heapMb.toFixed(0)} | ${r.workers}, ${r.wasmMb.toFixed(0)} | ${ms(r.frameMs)} | ${ms(r.pickMs)} / ${ms(r.pickAgainMs)} | ${r.coloured.toLocaleString('en')}, ${ms(r.colourMs)} |`,
  );
}

// Where the view's load goes. The page: download (the file, on the page),
// warmUp (its shaders, while the workers work), workers (handing them the file
// to the last one done), draw (the first frame). In the workers, each the
// slowest one's: script and waited (ms after the worker was made that its code
// had run and that the file came), scanGlobalIds (worker 0 only), start (what was left of starting web-ifc),
// open, products (listing them, placing the origin), mesh, globalIds, pack.
const steps = ['download', 'warmUp', 'script', 'waited', 'scanGlobalIds', 'start', 'open', 'products', 'mesh', 'globalIds', 'pack', 'workers', 'draw'];
console.log('');
console.log(`| model | ${steps.join(' | ')} (ms) |`);
console.log(`|---|${steps.map(() => '---:').join('|')}|`);
for (const r of rows) console.log(`| ${r.name} | ${steps.map((step) => (step in r.steps ? ms(r.steps[step]) : '–')).join(' | ')} |`);
