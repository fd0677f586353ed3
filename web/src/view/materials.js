// The view's three shader passes over the same buffers. Each vertex (or
// instance) names its element; the element's state, one texel of a texture
// (see ElementStates.js), decides whether the pass draws it and in which colour:
//   solid       opaque elements in their own, highlight or selection colour
//   seeThrough  ghosted elements and see-through ones (glass), blended
//   pick        every element not hidden nor ghosted, as its index + 1 in RGB
import { DoubleSide, ShaderMaterial } from 'three';

export const Flags = { hidden: 1, ghost: 2, coloured: 4, selected: 8 };

const vertexShader = /* glsl */ `
attribute vec4 colour;
attribute float element;
uniform sampler2D elementStates;
uniform int statesWidth;
uniform vec3 selectionColour;
uniform vec4 ghostColour;
varying vec3 vNormal;
varying vec4 vColour;
flat varying vec4 vPickId;

void main() {
  int e = int(element + 0.5);
  vec4 state = texelFetch(elementStates, ivec2(e % statesWidth, e / statesWidth), 0);
  int flags = int(state.a * 255.0 + 0.5);
  bool hidden = (flags & ${Flags.hidden}) != 0;
  bool selected = (flags & ${Flags.selected}) != 0;
  bool coloured = (flags & ${Flags.coloured}) != 0;
  bool ghosted = (flags & ${Flags.ghost}) != 0 && !selected && !coloured;
  // Which pass draws an element follows its own colour (glass stays in the
  // see-through pass); a highlight or the selection changes only the colour,
  // and makes glass nearly opaque so that it reads.
  bool seeThrough = colour.a < 0.99;
  vec4 c = colour;
  if (coloured) c = vec4(state.rgb, seeThrough ? 0.85 : 1.0);
  if (selected) c = vec4(selectionColour, seeThrough ? 0.85 : 1.0);
#if defined(PASS_SOLID)
  bool drawn = !hidden && !ghosted && !seeThrough;
#elif defined(PASS_SEE_THROUGH)
  bool drawn = !hidden && (ghosted || seeThrough);
  if (ghosted) c = ghostColour;
#else
  bool drawn = !hidden && !ghosted;
#endif
  if (!drawn) {
    // Every corner outside the clip volume: the triangle is dropped before rasterising.
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  vec4 local = vec4(position, 1.0);
  vec3 n = normal;
#ifdef USE_INSTANCING
  local = instanceMatrix * local;
  n = mat3(instanceMatrix) * n;
#endif
#ifdef PASS_PICK
  int id = e + 1;
  vPickId = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255), 255.0) / 255.0;
#else
  vNormal = mat3(modelMatrix) * n;
  vColour = c;
#endif
  gl_Position = projectionMatrix * viewMatrix * modelMatrix * local;
}
`;

const fragmentShader = /* glsl */ `
varying vec3 vNormal;
varying vec4 vColour;
flat varying vec4 vPickId;

void main() {
#ifdef PASS_PICK
  gl_FragColor = vPickId;
#else
  vec3 n = normalize(vNormal) * (gl_FrontFacing ? 1.0 : -1.0);
  // A sun from above and one side, a weaker fill from the other: faces of a box read apart.
  float light = 0.42 + 0.45 * max(dot(n, normalize(vec3(0.4, 0.85, 0.3))), 0.0)
              + 0.18 * max(dot(n, normalize(vec3(-0.5, 0.2, -0.6))), 0.0);
  gl_FragColor = vec4(vColour.rgb * light, vColour.a);
#endif
}
`;

const Passes = { solid: 'PASS_SOLID', seeThrough: 'PASS_SEE_THROUGH', pick: 'PASS_PICK' };

// One pass's material; `uniforms` are shared by all, so a state change reaches every pass.
export function passMaterial(pass, uniforms) {
  const seeThrough = pass === 'seeThrough';
  return new ShaderMaterial({
    defines: { [Passes[pass]]: 1 },
    uniforms,
    vertexShader,
    fragmentShader,
    side: DoubleSide,
    transparent: seeThrough,
    depthWrite: !seeThrough,
  });
}
