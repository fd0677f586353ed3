// Turns web-ifc's placed geometries into few large buffers for the page:
// a shape placed many times becomes one instanced chunk (the shape once, a
// matrix, colour and element per placement); everything else is merged into
// chunks of world-space vertices, opaque and see-through apart. Every vertex
// or instance carries its element's index, so the page colours, ghosts and
// hides elements without touching the buffers.

// A shape placed at least this often is drawn instanced.
export const InstanceMinimum = 8;
// At most this many instanced chunks: past it, the draw calls cost more than merging saves.
export const InstancedChunksMaximum = 256;
// Vertices in one merged chunk (the page uploads each as one buffer).
export const ChunkVertices = 1 << 20;

const isSeeThrough = (colour) => colour[3] < 0.99;
const byte = (value) => Math.max(0, Math.min(255, Math.round(value * 255)));

// A shape's box in its own coordinates: [minX, minY, minZ, maxX, maxY, maxZ].
function localBox(vertices) {
  const box = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  for (let i = 0; i < vertices.length; i += 6) {
    for (let a = 0; a < 3; a++) {
      const v = vertices[i + a];
      if (v < box[a]) box[a] = v;
      if (v > box[a + 3]) box[a + 3] = v;
    }
  }
  return box;
}

// Each element's world box, six floats per element, from its shapes' boxes.
export function elementBounds(meshed, boxes) {
  const bounds = new Float32Array(meshed.products.length * 6);
  for (let e = 0; e < meshed.products.length; e++) {
    bounds.fill(Infinity, e * 6, e * 6 + 3);
    bounds.fill(-Infinity, e * 6 + 3, e * 6 + 6);
  }
  for (const { element, geometry, matrix: m } of meshed.placements) {
    const box = boxes.get(geometry);
    if (!(box[0] <= box[3])) continue;   // an empty shape
    const at = element * 6;
    for (let corner = 0; corner < 8; corner++) {
      const x = box[corner & 1 ? 3 : 0];
      const y = box[corner & 2 ? 4 : 1];
      const z = box[corner & 4 ? 5 : 2];
      const world = [
        m[0] * x + m[4] * y + m[8] * z + m[12],
        m[1] * x + m[5] * y + m[9] * z + m[13],
        m[2] * x + m[6] * y + m[10] * z + m[14],
      ];
      for (let a = 0; a < 3; a++) {
        if (world[a] < bounds[at + a]) bounds[at + a] = world[a];
        if (world[a] > bounds[at + 3 + a]) bounds[at + 3 + a] = world[a];
      }
    }
  }
  return bounds;
}

// The shapes drawn instanced: placed often enough, the most placed first.
export function instancedShapes(placements) {
  const uses = new Map();
  for (const { geometry } of placements) uses.set(geometry, (uses.get(geometry) || 0) + 1);
  const often = [...uses].filter(([, count]) => count >= InstanceMinimum).sort((a, b) => b[1] - a[1]);
  return new Set(often.slice(0, InstancedChunksMaximum).map(([geometry]) => geometry));
}

function shapeBuffers(vertices, indices) {
  const count = vertices.length / 6;
  const positions = new Float32Array(count * 3);
  const normals = new Int8Array(count * 3);
  for (let v = 0; v < count; v++) {
    for (let a = 0; a < 3; a++) {
      positions[v * 3 + a] = vertices[v * 6 + a];
      normals[v * 3 + a] = Math.round(vertices[v * 6 + 3 + a] * 127);
    }
  }
  return { positions, normals, indices: count < 65536 ? Uint16Array.from(indices) : Uint32Array.from(indices) };
}

function instancedChunk(shape, placements, seeThrough) {
  const n = placements.length;
  const matrices = new Float32Array(n * 16);
  const colours = new Uint8Array(n * 4);
  const elements = new Float32Array(n);
  placements.forEach((placement, i) => {
    matrices.set(placement.matrix, i * 16);
    for (let a = 0; a < 4; a++) colours[i * 4 + a] = byte(placement.colour[a]);
    elements[i] = placement.element;
  });
  return { kind: 'instanced', seeThrough, ...shapeBuffers(shape.vertices, shape.indices), matrices, colours, elements };
}

// One merged chunk of world-space vertices from placements that fit in it.
function mergedChunk(placements, geometries, seeThrough, vertexCount, indexCount) {
  const positions = new Float32Array(vertexCount * 3);
  const normals = new Int8Array(vertexCount * 3);
  const colours = new Uint8Array(vertexCount * 4);
  const elements = new Float32Array(vertexCount);
  const indices = new Uint32Array(indexCount);
  let base = 0;
  let at = 0;
  for (const { element, geometry, colour, matrix: m } of placements) {
    const { vertices, indices: shapeIndices } = geometries.get(geometry);
    const count = vertices.length / 6;
    const r = byte(colour[0]);
    const g = byte(colour[1]);
    const b = byte(colour[2]);
    const alpha = byte(colour[3]);
    for (let v = 0; v < count; v++) {
      const x = vertices[v * 6];
      const y = vertices[v * 6 + 1];
      const z = vertices[v * 6 + 2];
      const o = (base + v) * 3;
      positions[o] = m[0] * x + m[4] * y + m[8] * z + m[12];
      positions[o + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
      positions[o + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
      const nx = vertices[v * 6 + 3];
      const ny = vertices[v * 6 + 4];
      const nz = vertices[v * 6 + 5];
      const wx = m[0] * nx + m[4] * ny + m[8] * nz;
      const wy = m[1] * nx + m[5] * ny + m[9] * nz;
      const wz = m[2] * nx + m[6] * ny + m[10] * nz;
      // Math.hypot is several times slower than this on every vertex.
      const scale = 127 / (Math.sqrt(wx * wx + wy * wy + wz * wz) || 1);
      normals[o] = Math.round(wx * scale);
      normals[o + 1] = Math.round(wy * scale);
      normals[o + 2] = Math.round(wz * scale);
      const c = (base + v) * 4;
      colours[c] = r;
      colours[c + 1] = g;
      colours[c + 2] = b;
      colours[c + 3] = alpha;
      elements[base + v] = element;
    }
    for (let i = 0; i < shapeIndices.length; i++) indices[at + i] = shapeIndices[i] + base;
    base += count;
    at += shapeIndices.length;
  }
  return { kind: 'merged', seeThrough, positions, normals, colours, elements, indices };
}

// Sends the element boxes, then every chunk; `chunk(chunk, fractionDone)`.
export function packScene(meshed, { bounds, chunk }) {
  const { placements, geometries } = meshed;
  const boxes = new Map();
  for (const [id, shape] of geometries) boxes.set(id, localBox(shape.vertices));
  bounds(elementBounds(meshed, boxes));

  const instanced = instancedShapes(placements);
  const groups = new Map();   // "shape|seeThrough" → placements
  const merged = [[], []];    // opaque, see-through
  for (const placement of placements) {
    const seeThrough = isSeeThrough(placement.colour);
    if (instanced.has(placement.geometry)) {
      const key = `${placement.geometry}|${seeThrough}`;
      if (!groups.has(key)) groups.set(key, []);
      groups.get(key).push(placement);
    } else {
      merged[seeThrough ? 1 : 0].push(placement);
    }
  }

  let sent = 0;
  const total = Math.max(placements.length, 1);
  for (const [key, group] of groups) {
    const [shapeId, seeThrough] = key.split('|');
    sent += group.length;
    chunk(instancedChunk(geometries.get(Number(shapeId)), group, seeThrough === 'true'), sent / total);
  }
  merged.forEach((list, seeThrough) => {
    let start = 0;
    let vertexCount = 0;
    let indexCount = 0;
    const flush = (end) => {
      if (end === start) return;
      sent += end - start;
      chunk(mergedChunk(list.slice(start, end), geometries, seeThrough === 1, vertexCount, indexCount), sent / total);
      start = end;
      vertexCount = 0;
      indexCount = 0;
    };
    list.forEach((placement, i) => {
      const shape = geometries.get(placement.geometry);
      const count = shape.vertices.length / 6;
      if (vertexCount > 0 && vertexCount + count > ChunkVertices) flush(i);
      vertexCount += count;
      indexCount += shape.indices.length;
    });
    flush(list.length);
  });
}
