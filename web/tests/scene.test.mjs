// What the page works out for the 3D view without a browser: the display
// request from what is visible (assemblies rolled up from their parts), what
// a group's members draw as, what has no geometry and the legend's colours.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ElementFamily } from '../src/scene.js';
import { colourAt } from '../src/legend.js';

// Assembly 1 with parts 11, 12; assembly 2 with sub-assembly 21 (parts 211, 212)
// and part 22; assembly 3 whose part 31 has no geometry; part 5 in no assembly;
// a folder 100 that is no construction element.
const family = new ElementFamily([
  { id: 1, class: 'ConstructionAssembly', parentId: 0, label: 'Stair' },
  { id: 11, class: 'ConstructionPart', parentId: 1, label: 'Flight' },
  { id: 12, class: 'ConstructionPart', parentId: 1, label: 'Landing' },
  { id: 2, class: 'ConstructionAssembly', parentId: 0, label: 'Truss' },
  { id: 21, class: 'ConstructionAssembly', parentId: 2, label: 'Chord' },
  { id: 211, class: 'ConstructionPart', parentId: 21 },
  { id: 212, class: 'ConstructionPart', parentId: 21 },
  { id: 22, class: 'ConstructionPart', parentId: 2 },
  { id: 3, class: 'ConstructionAssembly', parentId: 0, label: 'Level 1' },
  { id: 31, class: 'ConstructionPart', parentId: 3, label: 'Opening' },
  { id: 5, class: 'ConstructionPart', parentId: 0 },
  { id: 100, class: 'CustomGroupFolder', parentId: 0, label: 'Plans' },
]);
const drawn = new Set([11, 12, 211, 212, 22, 5]);

describe('the scene handed to the host', () => {
  test('an assembly is displayed only when every drawn part below it is visible', () => {
    const rows = [
      { name: 'all visible', visible: [...drawn], ids: [1, 2, 5, 11, 12, 21, 22, 211, 212], undisplayed: [] },
      { name: 'one nested part hidden', visible: [11, 12, 211, 22, 5], ids: [1, 5, 11, 12, 22, 211], undisplayed: [2, 21, 212] },
      { name: 'one assembly isolated', visible: [11, 12], ids: [1, 11, 12], undisplayed: [2, 5, 21, 22, 211, 212] },
      { name: 'all hidden', visible: [], ids: [], undisplayed: [1, 2, 5, 11, 12, 21, 22, 211, 212] },
    ];
    for (const row of rows) {
      const request = family.displayRequest(drawn, new Set(row.visible));
      assert.deepEqual(request, { ids: row.ids, undisplayed: row.undisplayed }, row.name);
    }
  });

  test('members draw as themselves and what lies below them; what draws nothing is listed', () => {
    assert.deepEqual(family.drawnOf([2], drawn).sort((a, b) => a - b), [22, 211, 212]);
    assert.deepEqual(family.drawnOf([1, 11, 3, 100], drawn).sort((a, b) => a - b), [11, 12]);
    assert.deepEqual(family.withoutGeometry(drawn), [3, 31]);
    assert.equal(family.label(31), 'Opening');
    assert.equal(family.label(211), '#211');
  });

  test('a parent link that runs in a circle ends the walk', () => {
    const looped = new ElementFamily([
      { id: 7, class: 'ConstructionAssembly', parentId: 8 },
      { id: 8, class: 'ConstructionAssembly', parentId: 7 },
      { id: 9, class: 'ConstructionPart', parentId: 8 },
    ]);
    assert.deepEqual([...looped.withDescendants([7])].sort(), [7, 8, 9]);
    assert.deepEqual(looped.displayRequest(new Set([9]), new Set([9])), { ids: [7, 8, 9], undisplayed: [] });
  });
});

describe('the colours of a generated group\'s legend', () => {
  test('colours stay distinct and well formed past the palette', () => {
    const colours = Array.from({ length: 60 }, (_, index) => colourAt(index));
    assert.equal(new Set(colours).size, colours.length);
    for (const colour of colours) assert.match(colour, /^#[0-9a-f]{6}$/);
  });
});
