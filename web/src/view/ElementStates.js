// Every element's state as one RGBA texel: RGB its override colour, A its flags
// (see materials.js). Changing what is hidden, ghosted or coloured rewrites a
// few bytes and uploads the texture once; the geometry stays as it is.
import { DataTexture, NearestFilter, RGBAFormat, UnsignedByteType } from 'three';
import { Flags } from './materials.js';

const Width = 2048;

export class ElementStates {
  constructor(count) {
    this.count = count;
    const height = Math.max(1, Math.ceil(count / Width));
    this.data = new Uint8Array(Width * height * 4);
    this.texture = new DataTexture(this.data, Width, height, RGBAFormat, UnsignedByteType);
    this.texture.minFilter = NearestFilter;
    this.texture.magFilter = NearestFilter;
    this.texture.generateMipmaps = false;
    this.texture.needsUpdate = true;
    this.width = Width;
  }

  has(index, flag) {
    return (this.data[index * 4 + 3] & flag) !== 0;
  }

  set(index, flag, on) {
    const at = index * 4 + 3;
    this.data[at] = on ? this.data[at] | flag : this.data[at] & ~flag;
  }

  // The flag on for the indices given and off for all others.
  setOnly(flag, indices) {
    for (let i = 0; i < this.count; i++) this.set(i, flag, false);
    for (const index of indices) this.set(index, flag, true);
  }

  setAll(flag, on) {
    for (let i = 0; i < this.count; i++) this.set(i, flag, on);
  }

  colour(index, rgb) {
    this.data.set(rgb, index * 4);
    this.set(index, Flags.coloured, true);
  }

  changed() {
    this.texture.needsUpdate = true;
  }
}

// '#rrggbb' → [r, g, b]
export function rgbOf(hex) {
  const value = parseInt(String(hex).replace('#', ''), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}
