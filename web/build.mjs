// Bundles the page into OUT_DIR: index.html, assets with a content hash in their
// names (so the server may cache them for good), and a .gz twin of each text file
// made here, once, so the server never compresses on the fly. The 3D view's
// worker and web-ifc's WebAssembly are assets too.
//   node build.mjs OUT_DIR
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { IfcAPI } from 'web-ifc';
import { elementTypes } from './src/view/elementTypes.js';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs OUT_DIR');
  process.exit(2);
}

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'assets'), { recursive: true });

const common = {
  bundle: true,
  format: 'esm',
  target: ['chrome110', 'firefox114', 'safari16'],
  minify: true,
  sourcemap: 'linked',
  outdir: join(out, 'assets'),
  entryNames: '[name]-[hash]',
  metafile: true,
  logLevel: 'warning',
};

// web-ifc's WebAssembly beside the assets, named by its content like them (in
// capitals, as esbuild's names are: the server caches such names for good);
// the worker is told the name, so nothing is looked up at run time.
const wasm = readFileSync(join(here, 'node_modules/web-ifc/web-ifc.wasm'));
const wasmHash = createHash('sha256').update(wasm).digest('hex').slice(0, 12).toUpperCase();
const wasmName = `web-ifc-${wasmHash}.wasm`;
writeFileSync(join(out, 'assets', wasmName), wasm);

// `web-ifc-core` for the worker (src/view/webIfc.js): the sections of web-ifc's
// bundle that hold its WebAssembly loader and its boolean kernel, without the
// schema classes and IfcAPI around them.
const webIfcBundle = readFileSync(join(here, 'node_modules/web-ifc/web-ifc-api.js'), 'utf8');
function webIfcSection(name) {
  const start = webIfcBundle.indexOf(`\n// dist/${name}\n`);
  const end = webIfcBundle.indexOf('\n// dist/', start + 1);
  if (start < 0 || end < 0) throw new Error(`web-ifc's bundle has no section dist/${name}: web/src/view/webIfc.js needs a look`);
  return webIfcBundle.slice(start, end);
}
const webIfcCore = [
  webIfcBundle.slice(0, webIfcBundle.indexOf('\n// dist/')),
  webIfcSection('geokernel/geokernel.js'),
  webIfcSection('web-ifc.js'),
  'export { require_geokernel, require_web_ifc };',
].join('\n');
const webIfcCorePlugin = {
  name: 'web-ifc-core',
  setup(builder) {
    builder.onResolve({ filter: /^web-ifc-core$/ }, () => ({ path: 'web-ifc-core', namespace: 'web-ifc-core' }));
    builder.onLoad({ filter: /.*/, namespace: 'web-ifc-core' }, () => ({ contents: webIfcCore, loader: 'js' }));
  },
};

// The classes the worker meshes, from web-ifc's schema tables here in Node.
const ifc = new IfcAPI();
await ifc.Init(undefined, true);

// The worker that reads and meshes the model first: the page is told its name.
const worker = await build({
  ...common,
  entryPoints: { 'view-worker': join(here, 'src/view/worker.js') },
  define: { CLX_WEB_IFC_WASM: JSON.stringify(wasmName), CLX_ELEMENT_TYPES: JSON.stringify(elementTypes(ifc)) },
  plugins: [webIfcCorePlugin],
});
const workerName = Object.keys(worker.metafile.outputs)
  .find((file) => file.endsWith('.js'))
  .split(/[\\/]/)
  .pop();

const result = await build({
  ...common,
  entryPoints: { app: join(here, 'src/main.js'), style: join(here, 'src/style.css') },
  define: { CLX_VIEW_WORKER: JSON.stringify(workerName), CLX_WEB_IFC_WASM: JSON.stringify(wasmName) },
});

// The hashed names esbuild chose, by entry.
const names = {};
for (const [file, meta] of Object.entries(result.metafile.outputs)) {
  if (!meta.entryPoint) continue;
  const entry = meta.entryPoint.endsWith('.css') ? 'style' : 'app';
  names[entry] = relative(out, file).split('\\').join('/');
}

const page = readFileSync(join(here, 'src/index.html'), 'utf8')
  .replace('%APP%', names.app)
  .replace('%STYLE%', names.style);
writeFileSync(join(out, 'index.html'), page);

const compressible = /\.(html|js|css|map|json|svg|wasm)$/;
function twin(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) twin(path);
    else if (compressible.test(entry.name)) writeFileSync(path + '.gz', gzipSync(readFileSync(path), { level: 9 }));
  }
}
twin(out);
