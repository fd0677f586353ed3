// The building in 3D: a worker meshes the IFC file (worker.js), the page draws
// the chunks it sends with three.js and answers in host element ids. Inside,
// an element is an index (the order the worker met it); `hostOf` and
// `indicesOf` translate.
//
// Mouse: left click picks, left drag draws a box (left to right: what lies
// inside it; right to left: what it touches), right drag orbits, Shift + right
// drag or middle drag pans, the wheel zooms towards the pointer.
import {
  BufferAttribute,
  BufferGeometry,
  Color,
  InstancedBufferAttribute,
  InstancedMesh,
  MOUSE,
  Mesh,
  PerspectiveCamera,
  Scene,
  Sphere,
  Vector3,
  WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { ElementStates, rgbOf } from './ElementStates.js';
import { IdBuffer } from './IdBuffer.js';
import { Flags, passMaterial } from './materials.js';
import { workersFor } from './products.js';

/* global CLX_VIEW_WORKER, CLX_WEB_IFC_WASM */
const DefaultWorker = typeof CLX_VIEW_WORKER === 'string' ? new URL(CLX_VIEW_WORKER, import.meta.url).href : null;
const WebIfcWasm = typeof CLX_WEB_IFC_WASM === 'string' ? new URL(CLX_WEB_IFC_WASM, import.meta.url).href : null;
const HighlightColour = '#f2a900';
const SelectionColour = new Color('#1f5fbf');
const DragPixels = 4;
const Directions = {
  top: new Vector3(0, 1, 0.0001),
  front: new Vector3(0, 0, 1),
  iso: new Vector3(1, 0.8, 1),
};

// Workers that load their code and web-ifc now, for a `load` to come: the
// page starts them while it still asks whether the project has a model, and
// `keep(count)` adds or ends workers once it knows how large the model is.
// web-ifc's WebAssembly is compiled once, here, and handed to each of them.
// `terminate()` ends them all.
export function startModelWorker(workerUrl = DefaultWorker, count = 1) {
  if (!workerUrl) return null;
  const workers = [];
  // Without it each worker compiles its own.
  const compiled = WebIfcWasm ? WebAssembly.compileStreaming(fetch(WebIfcWasm)).catch(() => null) : Promise.resolve(null);
  const grow = (wanted) => {
    while (workers.length < wanted) {
      const worker = new Worker(workerUrl, { type: 'module' });
      workers.push(worker);
      compiled.then((wasm) => worker.postMessage({ type: 'start', wasm }));
    }
  };
  // A small model is meshed fastest by one worker; the others end unused.
  const keep = (wanted) => {
    grow(wanted);
    while (workers.length > wanted) workers.pop().terminate();
  };
  grow(count);
  return { workers, keep, terminate: () => workers.forEach((worker) => worker.terminate()) };
}

async function download(url, headers) {
  const response = await fetch(url, { headers });
  if (!response.ok) {
    throw Object.assign(new Error(`the model could not be read (HTTP ${response.status})`), { status: response.status });
  }
  return new Uint8Array(await response.arrayBuffer());
}

// The array of an attribute is dropped once it is on the GPU: nothing reads it again.
function dropAfterUpload() {
  this.array = null;
}

export class ModelView {
  constructor(container, { workerUrl = DefaultWorker } = {}) {
    this.container = container;
    this.workerUrl = workerUrl;
    this.renderer = new WebGLRenderer({ antialias: false });
    this.renderer.setClearColor(0xf4f6f9, 1);
    this.canvas = this.renderer.domElement;
    this.canvas.className = 'model-canvas';
    this.canvas.tabIndex = 0;
    container.append(this.canvas);
    this.box = document.createElement('div');
    this.box.className = 'model-box';
    this.box.hidden = true;
    container.append(this.box);

    this.scene = new Scene();
    this.pickScene = new Scene();
    this.camera = new PerspectiveCamera(45, 1, 0.1, 1000);
    this.camera.position.set(10, 10, 10);
    this.controls = new OrbitControls(this.camera, this.canvas);
    this.controls.mouseButtons = { LEFT: null, MIDDLE: MOUSE.PAN, RIGHT: MOUSE.ROTATE };
    this.controls.zoomToCursor = true;
    this.controls.addEventListener('change', () => this.changed(false));

    this.states = new ElementStates(1);
    this.uniforms = {
      elementStates: { value: this.states.texture },
      statesWidth: { value: this.states.width },
      selectionColour: { value: SelectionColour },
      ghostColour: { value: [0.6, 0.63, 0.68, 0.1] },
    };
    this.materials = {
      solid: passMaterial('solid', this.uniforms),
      seeThrough: passMaterial('seeThrough', this.uniforms),
      pick: passMaterial('pick', this.uniforms),
    };
    this.ghostMeshes = [];
    this.ids_ = new IdBuffer(this.renderer, this.pickScene);
    this.hostOf = [];
    this.indicesOf = new Map();
    this.bounds = new Float32Array(0);
    this.modelSphere = new Sphere(new Vector3(), 1);
    this.anyGhosted = false;
    this.selectedIds = [];
    this.listeners = { pick: [], box: [], change: [] };
    this.frameRequested = false;
    this.loading = false;

    new ResizeObserver(() => this.resize()).observe(container);
    this.resize();
    this.watchPixelRatio();
    this.watchPointer();
  }

  // A window moved to a denser screen, or zoomed, keeps its size in CSS pixels:
  // only the resolution query tells.
  watchPixelRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener(
      'change',
      () => {
        this.resize();
        this.watchPixelRatio();
      },
      { once: true },
    );
  }

  // ---- loading ----

  // Resolves to { drawn: ids, unknown: count, timings: step → ms, workers,
  // wasmBytes: web-ifc's memory in all workers }.
  // `worker`: the workers from startModelWorker, else they are started here;
  // `elements`: about how many the model holds, which sets how many mesh it.
  async load(url, { idOf = () => undefined, onProgress = () => {}, headers = {}, worker: started = null, elements } = {}) {
    const pool = started || startModelWorker(this.workerUrl);
    // Several workers only for a model large enough to pay for their opens of it.
    pool.keep(workersFor(elements, navigator.hardwareConcurrency));
    // No frame until everything is in: a frame of half a large model costs
    // nearly what the whole one does.
    this.loading = true;
    try {
      let last = performance.now();
      onProgress(0, 'Downloading the model');
      const bytes = await download(new URL(url, document.baseURI).href, headers);
      const timings = { download: performance.now() - last };
      last = performance.now();
      const meshing = this.meshIn(pool.workers, bytes, onProgress);
      this.warmUp();
      timings.warmUp = performance.now() - last;
      const results = await meshing;
      timings.workers = performance.now() - last;
      // Each step as long as it took the slowest worker.
      for (const { timings: steps } of results) {
        for (const [step, ms] of Object.entries(steps)) timings[step] = Math.max(timings[step] || 0, ms);
      }
      last = performance.now();
      const globalIds = new Array(results[0].products).fill(undefined);
      const named = results[0].globalIds;
      for (const { met } of results) for (const element of met) globalIds[element] = named[element];
      const unknown = this.takeGlobalIds(globalIds, idOf);
      onProgress(1, 'Drawn');
      this.loading = false;
      this.drawNow();
      timings.draw = performance.now() - last;
      const wasmBytes = results.reduce((sum, result) => sum + result.wasmBytes, 0);
      return { drawn: this.ids(), unknown, timings, workers: results.length, wasmBytes };
    } finally {
      this.loading = false;
      pool.terminate();
    }
  }

  // Each worker meshes its share of `bytes`; resolves to their `done` messages,
  // in worker order, once all have sent everything.
  meshIn(workers, bytes, onProgress) {
    const fractions = workers.map(() => 0);
    return new Promise((resolve, reject) => {
      const done = [];
      let finished = 0;
      let failed = false;
      let boundsTaken = false;
      const fail = (error) => {
        failed = true;
        reject(error);
      };
      workers.forEach((worker, w) => {
        worker.onerror = (event) => fail(new Error(event.message || 'the model worker failed'));
        worker.onmessage = ({ data }) => {
          if (failed) return;
          if (data.type === 'progress') {
            fractions[w] = data.fraction;
            onProgress(fractions.reduce((sum, f) => sum + f, 0) / workers.length, data.label);
          } else if (data.type === 'bounds') {
            if (boundsTaken) this.mergeBounds(data.bounds);
            else this.takeBounds(data.bounds);
            boundsTaken = true;
          } else if (data.type === 'chunk') this.addChunk(data.chunk);
          else if (data.type === 'failed') fail(Object.assign(new Error(data.reason), { status: data.status }));
          else if (data.type === 'done') {
            done[w] = data;
            if (++finished === workers.length) resolve(done);
          }
        };
        // The others get copies; the last takes the bytes themselves.
        const last = w === workers.length - 1;
        worker.postMessage({ type: 'load', bytes, worker: w, workers: workers.length }, last ? [bytes.buffer] : []);
      });
    });
  }

  // Draws one triangle in every pass, plain and instanced, while the worker
  // meshes: the shaders are compiled and the GL pipeline set up by the time
  // the model comes, so its first frame costs no more than the next.
  warmUp() {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array(9), 3));
    geometry.setAttribute('normal', new BufferAttribute(new Int8Array(9), 3, true));
    geometry.setIndex(new BufferAttribute(new Uint32Array([0, 1, 2]), 1));
    const shown = new Scene();
    const picked = new Scene();
    for (const instanced of [false, true]) {
      const attributes = instanced
        ? [new InstancedBufferAttribute(new Uint8Array(4), 4, true), new InstancedBufferAttribute(new Float32Array(1), 1)]
        : [new BufferAttribute(new Uint8Array(12), 4, true), new BufferAttribute(new Float32Array(3), 1)];
      const one = geometry.clone();
      one.setAttribute('colour', attributes[0]);
      one.setAttribute('element', attributes[1]);
      const make = (material) => (instanced ? new InstancedMesh(one, material, 1) : new Mesh(one, material));
      shown.add(make(this.materials.solid), make(this.materials.seeThrough));
      picked.add(make(this.materials.pick));
    }
    for (const mesh of [...shown.children, ...picked.children]) mesh.frustumCulled = false;
    this.renderer.render(shown, this.camera);
    new IdBuffer(this.renderer, picked).read(this.camera);
    for (const mesh of shown.children) mesh.geometry.dispose();
    geometry.dispose();
    this.changed(false);
  }

  takeBounds(bounds) {
    this.bounds = bounds;
    this.states = new ElementStates(bounds.length / 6);
    this.uniforms.elementStates.value = this.states.texture;
    this.uniforms.statesWidth.value = this.states.width;
    this.fitModel();
  }

  // Another worker's boxes: the elements it met (the others' boxes are empty there).
  mergeBounds(bounds) {
    for (let at = 0; at < bounds.length; at += 6) {
      if (bounds[at] <= bounds[at + 3]) this.bounds.set(bounds.subarray(at, at + 6), at);
    }
    this.fitModel();
  }

  fitModel() {
    const bounds = this.bounds;
    const all = [];
    for (let i = 0; i < bounds.length / 6; i++) all.push(i);
    this.modelSphere = this.sphereOf(all) || this.modelSphere;
    this.fitSphere(this.modelSphere, Directions.iso);
  }

  addChunk(chunk) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(chunk.positions, 3));
    geometry.setAttribute('normal', new BufferAttribute(chunk.normals, 3, true));
    geometry.setIndex(new BufferAttribute(chunk.indices, 1));
    const PerItem = chunk.kind === 'instanced' ? InstancedBufferAttribute : BufferAttribute;
    geometry.setAttribute('colour', new PerItem(chunk.colours, 4, true));
    geometry.setAttribute('element', new PerItem(chunk.elements, 1));
    geometry.computeBoundingSphere();
    let matrices = null;
    if (chunk.kind === 'instanced') {
      matrices = new InstancedBufferAttribute(chunk.matrices, 16);
      matrices.onUpload(dropAfterUpload);
    }
    for (const attribute of [...Object.values(geometry.attributes), geometry.index]) attribute.onUpload(dropAfterUpload);

    let sphere = null;
    const make = (material) => {
      if (!matrices) return new Mesh(geometry, material);
      const mesh = new InstancedMesh(geometry, material, chunk.elements.length);
      mesh.instanceMatrix = matrices;
      if (!sphere) {
        mesh.computeBoundingSphere();
        sphere = mesh.boundingSphere;
      }
      mesh.boundingSphere = sphere;
      return mesh;
    };
    if (!chunk.seeThrough) this.scene.add(make(this.materials.solid));
    const seeThrough = make(this.materials.seeThrough);
    if (!chunk.seeThrough) {
      seeThrough.visible = this.anyGhosted;
      this.ghostMeshes.push(seeThrough);
    }
    this.scene.add(seeThrough);
    this.pickScene.add(make(this.materials.pick));
    this.ids_.invalidate();
  }

  // The host id of every element, from its GlobalId (undefined: a product
  // with no shape, not an element); answers how many had none.
  takeGlobalIds(globalIds, idOf) {
    let unknown = 0;
    this.hostOf = globalIds.map((globalId) => {
      if (globalId === undefined) return undefined;
      const id = globalId === null ? undefined : idOf(globalId);
      if (id === undefined || id === null) {
        unknown++;
        return undefined;
      }
      return id;
    });
    this.indicesOf = new Map();
    this.hostOf.forEach((id, index) => {
      if (id === undefined) return;
      if (!this.indicesOf.has(id)) this.indicesOf.set(id, []);
      this.indicesOf.get(id).push(index);
    });
    return unknown;
  }

  // ---- drawing ----

  resize() {
    const width = this.container.clientWidth || 1;
    const height = this.container.clientHeight || 1;
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
    this.renderer.setSize(width, height, true);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
    this.ids_.resize(width, height);
    this.changed(false);
  }

  // Something shown changed: draw on the next frame, read ids anew. The clipping
  // planes follow the camera now, as an id read may come before that frame.
  changed(notify) {
    this.fitClipping();
    this.ids_.invalidate();
    if (notify) for (const listener of this.listeners.change) listener();
    this.requestFrame();
  }

  requestFrame() {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame(() => {
      this.frameRequested = false;
      this.draw();
    });
  }

  draw() {
    if (this.loading) return;
    this.fitClipping();
    for (const mesh of this.ghostMeshes) mesh.visible = this.anyGhosted;
    this.renderer.render(this.scene, this.camera);
  }

  // Draws and waits for the GPU: reading one pixel back finishes the frame.
  drawNow() {
    this.draw();
    const gl = this.renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  }

  // Near and far planes around the model as seen from where the camera is.
  fitClipping() {
    const distance = this.camera.position.distanceTo(this.modelSphere.center);
    const radius = this.modelSphere.radius;
    this.camera.near = Math.max(distance - radius * 1.5, radius / 2000, 0.001);
    this.camera.far = distance + radius * 1.5;
    this.camera.updateProjectionMatrix();
  }

  // ---- camera ----

  sphereOf(indices) {
    const min = [Infinity, Infinity, Infinity];
    const max = [-Infinity, -Infinity, -Infinity];
    for (const index of indices) {
      const at = index * 6;
      for (let a = 0; a < 3; a++) {
        if (this.bounds[at + a] < min[a]) min[a] = this.bounds[at + a];
        if (this.bounds[at + 3 + a] > max[a]) max[a] = this.bounds[at + 3 + a];
      }
    }
    if (!(min[0] <= max[0])) return null;
    const lo = new Vector3(...min);
    const hi = new Vector3(...max);
    return new Sphere(lo.clone().add(hi).multiplyScalar(0.5), Math.max(lo.distanceTo(hi) / 2, 0.05));
  }

  fitSphere(sphere, direction) {
    const fov = (this.camera.fov * Math.PI) / 180;
    const fit = Math.min(fov, 2 * Math.atan(Math.tan(fov / 2) * this.camera.aspect));
    const distance = (sphere.radius / Math.sin(fit / 2)) * 1.05;
    this.controls.target.copy(sphere.center);
    this.camera.position.copy(sphere.center).addScaledVector(direction.clone().normalize(), distance);
    this.controls.update();
    this.changed(false);
  }

  currentDirection() {
    return this.camera.position.clone().sub(this.controls.target);
  }

  frame(ids) {
    const sphere = this.sphereOf(this.indices(ids));
    if (sphere) this.fitSphere(sphere, this.currentDirection());
  }

  fitAll() {
    this.fitSphere(this.modelSphere, this.currentDirection());
  }

  viewFrom(name) {
    const direction = Directions[name];
    if (!direction) return;
    const visible = this.sphereOf(this.visibleIndices()) || this.modelSphere;
    this.fitSphere(visible, direction);
  }

  // ---- element states ----

  indices(ids) {
    const out = [];
    for (const id of ids) for (const index of this.indicesOf.get(Number(id)) || []) out.push(index);
    return out;
  }

  ids() {
    return [...this.indicesOf.keys()];
  }

  // The id picture changes with the selection only while some elements are
  // ghosted (a selected element is never ghosted); else a click that selects
  // leaves the answers of the clicks before it standing.
  setSelection(ids) {
    this.selectedIds = [...ids];
    this.states.setOnly(Flags.selected, this.indices(ids));
    this.states.changed();
    if (this.anyGhosted) this.changed(false);
    else this.requestFrame();
  }

  selected() {
    return [...this.selectedIds];
  }

  // `colours`: index → [r, g, b] for the coloured ones; all others ghosted.
  paint(colours) {
    const { states } = this;
    states.setAll(Flags.coloured, false);
    states.setAll(Flags.ghost, true);
    for (const [index, rgb] of colours) {
      states.colour(index, rgb);
      states.set(index, Flags.ghost, false);
    }
    states.changed();
    this.anyGhosted = true;
    this.changed(true);
  }

  highlight(ids) {
    const list = [...ids];
    if (list.length === 0) {
      this.clearHighlight();
      return;
    }
    const rgb = rgbOf(HighlightColour);
    this.paint(this.indices(list).map((index) => [index, rgb]));
  }

  colourBy(colourOf) {
    const colours = [];
    for (const [id, hex] of colourOf) {
      const rgb = rgbOf(hex);
      for (const index of this.indicesOf.get(Number(id)) || []) colours.push([index, rgb]);
    }
    this.paint(colours);
  }

  clearHighlight() {
    this.states.setAll(Flags.coloured, false);
    this.states.setAll(Flags.ghost, false);
    this.states.changed();
    this.anyGhosted = false;
    this.changed(true);
  }

  highlighted() {
    return this.idsWhere((index) => this.states.has(index, Flags.coloured));
  }

  isolate(ids) {
    const keep = new Set(this.indices(ids));
    for (let i = 0; i < this.states.count; i++) this.states.set(i, Flags.hidden, !keep.has(i));
    this.states.changed();
    this.changed(true);
  }

  hide(ids) {
    for (const index of this.indices(ids)) this.states.set(index, Flags.hidden, true);
    this.states.changed();
    this.changed(true);
  }

  showAll() {
    this.states.setAll(Flags.hidden, false);
    this.states.changed();
    this.changed(true);
  }

  visibleIndices() {
    const out = [];
    for (let i = 0; i < this.states.count; i++) if (!this.states.has(i, Flags.hidden)) out.push(i);
    return out;
  }

  visible() {
    return this.idsWhere((index) => !this.states.has(index, Flags.hidden));
  }

  // Host ids with at least one element index for which `test` holds.
  idsWhere(test) {
    const out = [];
    for (const [id, indices] of this.indicesOf) if (indices.some(test)) out.push(id);
    return out;
  }

  onChange(listener) {
    this.listeners.change.push(listener);
  }

  // ---- picking ----

  onPick(listener) {
    this.listeners.pick.push(listener);
  }

  onBoxSelect(listener) {
    this.listeners.box.push(listener);
  }

  // A client pixel in canvas pixels, whole.
  local(x, y) {
    const rect = this.canvas.getBoundingClientRect();
    return { x: Math.floor(x - rect.left), y: Math.floor(y - rect.top), rect };
  }

  pick(x, y) {
    const at = this.local(x, y);
    const index = this.ids_.pixel(this.camera, at.x, at.y);
    return index < 0 ? null : this.hostOf[index] ?? null;
  }

  // A client pixel where the element shows, well inside what shows of it, or null.
  screenPoint(id) {
    const wanted = new Set(this.indicesOf.get(Number(id)) || []);
    if (wanted.size === 0) return null;
    const buffer = this.ids_.read(this.camera);
    const hits = [];
    const { indices, width } = buffer;
    for (let at = 0; at < indices.length; at++) if (indices[at] >= 0 && wanted.has(indices[at])) hits.push(at % width, Math.floor(at / width));
    if (hits.length === 0) return null;
    let cx = 0;
    let cy = 0;
    for (let i = 0; i < hits.length; i += 2) {
      cx += hits[i];
      cy += hits[i + 1];
    }
    cx /= hits.length / 2;
    cy /= hits.length / 2;
    // Of the pixels whose neighbours two pixels away show it too, the one nearest its middle.
    const inside = (x, y) => [[2, 0], [-2, 0], [0, 2], [0, -2]].every(([dx, dy]) => wanted.has(buffer.at(x + dx, y + dy)));
    let best = null;
    let bestDistance = Infinity;
    for (const strict of [true, false]) {
      for (let i = 0; i < hits.length; i += 2) {
        const x = hits[i];
        const y = hits[i + 1];
        if (strict && !inside(x, y)) continue;
        const distance = (x - cx) ** 2 + (y - cy) ** 2;
        if (distance < bestDistance) {
          bestDistance = distance;
          best = [x, y];
        }
      }
      if (best) break;
    }
    const rect = this.canvas.getBoundingClientRect();
    return { x: rect.left + best[0] + 0.5, y: rect.top + best[1] + 0.5 };
  }

  // Host ids in a box of client pixels: `enclosed` those that show in it and lie
  // inside it whole, otherwise every one that shows in it.
  idsInBox(x0, y0, x1, y1, enclosed) {
    const a = this.local(Math.min(x0, x1), Math.min(y0, y1));
    const b = this.local(Math.max(x0, x1), Math.max(y0, y1));
    const buffer = this.ids_.read(this.camera);
    const shown = new Set();
    for (let y = Math.max(a.y, 0); y <= Math.min(b.y, buffer.height - 1); y++) {
      for (let x = Math.max(a.x, 0); x <= Math.min(b.x, buffer.width - 1); x++) {
        const index = buffer.at(x, y);
        if (index >= 0) shown.add(index);
      }
    }
    const ids = new Set();
    for (const index of shown) {
      if (enclosed && !this.projectsInside(index, a, b)) continue;
      const id = this.hostOf[index];
      if (id !== undefined) ids.add(id);
    }
    return [...ids];
  }

  // Whether an element's box, projected, lies within canvas pixels a..b.
  projectsInside(index, a, b) {
    const { width, height } = this.ids_;
    const point = new Vector3();
    for (let corner = 0; corner < 8; corner++) {
      point.set(
        this.bounds[index * 6 + (corner & 1 ? 3 : 0)],
        this.bounds[index * 6 + (corner & 2 ? 4 : 1)],
        this.bounds[index * 6 + (corner & 4 ? 5 : 2)],
      );
      point.project(this.camera);
      const x = ((point.x + 1) / 2) * width;
      const y = ((1 - point.y) / 2) * height;
      if (point.z > 1 || x < a.x || x > b.x + 1 || y < a.y || y > b.y + 1) return false;
    }
    return true;
  }

  watchPointer() {
    let start = null;
    const modifiers = (event) => ({ shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey });
    this.canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    this.canvas.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      start = { x: event.clientX, y: event.clientY, dragging: false };
      this.canvas.setPointerCapture(event.pointerId);
    });
    this.canvas.addEventListener('pointermove', (event) => {
      if (!start) return;
      if (!start.dragging && Math.hypot(event.clientX - start.x, event.clientY - start.y) < DragPixels) return;
      start.dragging = true;
      this.showBox(start, event);
    });
    this.canvas.addEventListener('pointerup', (event) => {
      if (!start || event.button !== 0) return;
      const from = start;
      start = null;
      this.box.hidden = true;
      if (from.dragging) {
        const ids = this.idsInBox(from.x, from.y, event.clientX, event.clientY, event.clientX >= from.x);
        for (const listener of this.listeners.box) listener(ids, modifiers(event));
      } else {
        const id = this.pick(event.clientX, event.clientY);
        for (const listener of this.listeners.pick) listener(id, modifiers(event));
      }
    });
  }

  showBox(from, event) {
    const rect = this.container.getBoundingClientRect();
    const left = Math.min(from.x, event.clientX) - rect.left;
    const top = Math.min(from.y, event.clientY) - rect.top;
    Object.assign(this.box.style, {
      left: `${left}px`,
      top: `${top}px`,
      width: `${Math.abs(event.clientX - from.x)}px`,
      height: `${Math.abs(event.clientY - from.y)}px`,
    });
    this.box.classList.toggle('touching', event.clientX < from.x);
    this.box.hidden = false;
  }
}
