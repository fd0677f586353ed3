// The page's one selection when its own "Host.Select" and the event stream
// cross: whatever the host selected last is what the page shows, whichever
// of the answer and the events arrives first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SelectionTools } from '../src/selection.js';

// An API whose answers come when the test says so.
function heldApi() {
  const held = [];
  return {
    held,
    send: () => new Promise((resolve) => held.push(resolve)),
  };
}

test('the last selection the host made wins over a late answer to this page\'s own', async () => {
  const rows = [
    // Another page's selection made after this one arrives before the answer.
    { name: 'newer one first', events: [[1, 2], [7]], shows: [7] },
    // Another page's selection made before this one: this one is the host's.
    { name: 'older one first', events: [[7], [2, 1]], shows: [1, 2] },
    { name: 'own echo only', events: [[2, 1]], shows: [1, 2] },
    { name: 'answer first', events: [], shows: [1, 2] },
  ];
  for (const row of rows) {
    const api = heldApi();
    const label = { textContent: '' };
    const selection = new SelectionTools(api, null, { refusal: assert.fail }, label, null);
    const shown = [];
    selection.onChange((ids) => shown.push(ids));
    const replaced = selection.replace([1, 2, 2]);
    for (const ids of row.events) selection.heard(ids);
    api.held[0]({});
    assert.equal(await replaced, true, row.name);
    assert.deepEqual([...selection.ids].sort((a, b) => a - b), row.shows, row.name);
    assert.equal(label.textContent, `${row.shows.length} selected`, row.name);
    assert.deepEqual(shown.at(-1), selection.ids, row.name);
    assert.equal(selection.inFlight.length, 0, row.name);
  }
});
