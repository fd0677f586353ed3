// The picture of element indices: the pick pass drawn into an offscreen target
// of the canvas's size in CSS pixels, read back whole. One read answers a
// box and "where is this element visible"; it is drawn again only after the
// camera, the size or what is shown changed. A click while the picture is
// out of date draws only its own pixel (see `pixel`), and that pixel's answer
// stands until the picture is out of date again.
import { Color, WebGLRenderTarget } from 'three';

export class IdBuffer {
  constructor(renderer, scene) {
    this.renderer = renderer;
    this.scene = scene;
    this.target = new WebGLRenderTarget(1, 1);
    this.pixels = new Uint8Array(4);
    this.onePixel = new WebGLRenderTarget(1, 1);
    this.onePixelRead = new Uint8Array(4);
    this.indices = new Int32Array(1);
    this.width = 1;
    this.height = 1;
    this.stale = true;
    // Pixel (y * width + x) → index, drawn one by one since the picture went out of date.
    this.pixelAnswers = new Map();
  }

  // The camera, the size or what the pick pass draws changed.
  invalidate() {
    this.stale = true;
    this.pixelAnswers.clear();
  }

  resize(width, height) {
    this.width = Math.max(1, Math.floor(width));
    this.height = Math.max(1, Math.floor(height));
    this.target.setSize(this.width, this.height);
    this.pixels = new Uint8Array(this.width * this.height * 4);
    this.indices = new Int32Array(this.width * this.height);
    this.invalidate();
  }

  // The element indices, row 0 at the top; -1 where nothing is drawn.
  read(camera) {
    if (this.stale) {
      this.drawInto(this.target, camera, this.pixels);
      this.decode();
      this.stale = false;
      this.pixelAnswers.clear();
    }
    return this;
  }

  // The element index at one pixel (x right, y down), or -1. With the picture
  // out of date, a camera narrowed to that pixel draws into a 1x1 target: the
  // chunks outside its thin frustum are culled and almost nothing is
  // rasterised, so a click after a camera move costs a fraction of a frame.
  pixel(camera, x, y) {
    if (!this.stale) return this.at(x, y);
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return -1;
    const key = y * this.width + x;
    const known = this.pixelAnswers.get(key);
    if (known !== undefined) return known;
    const narrow = camera.clone();
    narrow.setViewOffset(this.width, this.height, x, y, 1, 1);
    const p = this.onePixelRead;
    this.drawInto(this.onePixel, narrow, p);
    const index = p[0] + (p[1] << 8) + (p[2] << 16) - 1;
    this.pixelAnswers.set(key, index);
    return index;
  }

  drawInto(target, camera, pixels) {
    const { renderer } = this;
    const previousTarget = renderer.getRenderTarget();
    const clearColour = renderer.getClearColor(new Color());
    const clearAlpha = renderer.getClearAlpha();
    renderer.setRenderTarget(target);
    renderer.setClearColor(0x000000, 0);
    renderer.clear();
    renderer.render(this.scene, camera);
    renderer.readRenderTargetPixels(target, 0, 0, target.width, target.height, pixels);
    renderer.setRenderTarget(previousTarget);
    renderer.setClearColor(clearColour, clearAlpha);
  }

  // Pixels to indices, rows turned so that row 0 is the top.
  decode() {
    const { width, height, pixels, indices } = this;
    for (let y = 0; y < height; y++) {
      const from = (height - 1 - y) * width * 4;
      const to = y * width;
      for (let x = 0; x < width; x++) {
        const p = from + x * 4;
        indices[to + x] = pixels[p] + (pixels[p + 1] << 8) + (pixels[p + 2] << 16) - 1;
      }
    }
  }

  // The element index at a pixel of the canvas (x right, y down), or -1.
  at(x, y) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return -1;
    return this.indices[y * this.width + x];
  }
}
