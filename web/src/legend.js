// Colouring the model by a generated group: each value of its first level
// gets a colour of a fixed palette, listed in a legend with its count.

// Saturated, so each stands out from the ghosted grey of the rest, and apart
// from each other on white as far as twelve colours can be.
export const Palette = [
  '#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b',
  '#e377c2', '#bcbd22', '#17becf', '#393b79', '#e7ba52', '#00796b',
];

// Beyond the palette: hues spread by the golden angle, dark enough to read.
export function colourAt(index) {
  if (index < Palette.length) return Palette[index];
  const hue = ((index - Palette.length) * 137.508 + 20) % 360;
  return hslToHex(hue, 0.62, 0.42);
}

function hslToHex(hue, saturation, lightness) {
  const chroma = (1 - Math.abs(2 * lightness - 1)) * saturation;
  const x = chroma * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = lightness - chroma / 2;
  const [r, g, b] =
    hue < 60 ? [chroma, x, 0] : hue < 120 ? [x, chroma, 0] : hue < 180 ? [0, chroma, x] : hue < 240 ? [0, x, chroma] : hue < 300 ? [x, 0, chroma] : [chroma, 0, x];
  return `#${[r, g, b].map((v) => Math.round((v + m) * 255).toString(16).padStart(2, '0')).join('')}`;
}

// The legend of a generated group: one entry per value of its first level, in
// the tree's order, with the element ids at or below it ("Host.NodeElements").
export function legendOf(values) {
  return values.map(({ label, ids }, index) => ({ value: label, colour: colourAt(index), count: ids.length, ids }));
}
