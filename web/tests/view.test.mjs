// The model pane's 3D view: an imported model is drawn whole, in the host's
// element ids; a click picks what is under the pointer, a box what it
// encloses or touches; hidden elements are neither seen nor picked; a project
// without a model says so and the rest of the page works.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const setup = h.missingSetup() || false;
const fzk = h.sharedModel('AC20-FZK-Haus.ifc');

// The ids of the project's parts (not assemblies, annotations or containers).
async function partIds(server) {
  const { body } = await server.send('Host.Elements');
  return body.elements.filter((element) => element.class === 'ConstructionPart').map((element) => element.id);
}

const inView = (page, method, ...args) => page.evaluate(([name, list]) => document.getElementById('model').view[name](...list), [method, args]);
const sorted = (ids) => [...ids].sort((a, b) => a - b);

// Records what the view reports for clicks and boxes, in the page.
async function listen(page) {
  await page.evaluate(() => {
    const view = document.getElementById('model').view;
    window.viewEvents = [];
    view.onPick((id, modifiers) => window.viewEvents.push({ pick: id, ...modifiers }));
    view.onBoxSelect((ids, modifiers) => window.viewEvents.push({ box: ids, ...modifiers }));
  });
}
const takeEvents = (page) => page.evaluate(() => window.viewEvents.splice(0));

// The colour the view draws at a client pixel, read from the canvas itself
// (not the id buffer that picking reads).
function colourAt(page, point) {
  return page.evaluate(({ x, y }) => {
    const view = document.getElementById('model').view;
    view.drawNow();
    const gl = view.renderer.getContext();
    const rect = view.canvas.getBoundingClientRect();
    const ratio = view.canvas.width / rect.width;
    const pixel = new Uint8Array(4);
    const column = Math.floor((x - rect.left) * ratio);
    const row = view.canvas.height - 1 - Math.floor((y - rect.top) * ratio);
    gl.readPixels(column, row, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return [...pixel];
  }, point);
}
// The highlight colour, amber, however lit (glass lets a little through): red
// well above blue, green between.
const isAmber = ([r, g, b]) => r > 90 && r - b > 50 && r > g && g > b;

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 3 });
  await page.mouse.move(to.x, to.y, { steps: 3 });
  await page.mouse.up();
}

describe('the FZK house in the view', { skip: setup || (!fzk && 'no shared data on this machine (AC20-FZK-Haus.ifc)') }, () => {
  const fixture = h.useServer({ project: () => h.importProject(fzk) });
  let server;
  let page;
  let loaded;
  let canvas;
  before(async () => {
    ({ server, page } = fixture);
    loaded = await h.modelReady(page);
    canvas = await page.locator('#model canvas').boundingBox();
    await listen(page);
  });

  test('every part of the project is drawn, and only the one product the project lacks is unknown', async () => {
    assert.equal(loaded.hasModel, true);
    assert.deepEqual(sorted(loaded.drawn), sorted(await partIds(server)));
    assert.deepEqual(sorted(await inView(page, 'ids')), sorted(loaded.drawn));
    assert.equal(loaded.unknown, 1, 'the site is meshed but not imported');
    assert.deepEqual(page.problems, []);
    await h.screenshot(page, 'view-fzk');
  });

  test('a click at the point the view gives for an element picks exactly that element', async () => {
    await inView(page, 'fitAll');
    const shown = [];
    for (const id of loaded.drawn) {
      const point = await inView(page, 'screenPoint', id);
      if (point) shown.push({ id, point });
    }
    assert.ok(shown.length >= 10, `only ${shown.length} elements show in the whole view`);
    // A handful spread over the list: walls, windows, roof members alike.
    const step = Math.floor(shown.length / 6);
    for (const { id, point } of shown.filter((_, i) => i % step === 0)) {
      assert.equal(await inView(page, 'pick', point.x, point.y), id);
      // What is drawn there is that element: it turns amber when highlighted alone.
      await inView(page, 'highlight', [id]);
      const colour = await colourAt(page, point);
      await inView(page, 'clearHighlight');
      assert.ok(isAmber(colour), `${id} highlighted shows as ${colour} at its point`);
      await page.keyboard.down('Shift');
      await page.mouse.click(point.x, point.y);
      await page.keyboard.up('Shift');
      assert.deepEqual(await takeEvents(page), [{ pick: id, shift: true, ctrl: false }]);
    }
    await page.mouse.click(canvas.x + 3, canvas.y + 3);
    assert.deepEqual(await takeEvents(page), [{ pick: null, shift: false, ctrl: false }], 'the background picks nothing');
  });

  test('a hidden element shows nowhere and what was behind it is picked instead', async () => {
    await inView(page, 'fitAll');
    const [{ id, point }] = await page.evaluate(() => {
      const view = document.getElementById('model').view;
      return view.ids().map((one) => ({ id: one, point: view.screenPoint(one) })).filter((one) => one.point);
    });
    await inView(page, 'hide', [id]);
    assert.equal(await inView(page, 'screenPoint', id), null);
    assert.notEqual(await inView(page, 'pick', point.x, point.y), id);
    assert.equal((await inView(page, 'visible')).includes(id), false);
    await inView(page, 'showAll');
    assert.equal(await inView(page, 'pick', point.x, point.y), id);
  });

  test('a click again where nothing changed is answered without drawing; a change of camera, visibility or ghosting is not missed', async () => {
    await inView(page, 'fitAll');
    const seen = await page.evaluate(() => {
      const view = document.getElementById('model').view;
      const shown = view.ids().map((id) => ({ id, point: view.screenPoint(id) })).filter((one) => one.point);
      const [{ id, point }, { id: other, point: otherPoint }] = [shown[0], shown[Math.floor(shown.length / 2)]];
      const buffer = view.ids_;
      const draw = buffer.drawInto;
      let draws = 0;
      buffer.drawInto = (...args) => {
        draws++;
        return draw.apply(buffer, args);
      };
      // Each step: what a click at the element's point answers and how many id pictures it drew.
      const click = (at = point) => {
        const before = draws;
        const picked = view.pick(at.x, at.y);
        return { picked, draws: draws - before };
      };
      const selectedBefore = view.selected();
      const steps = {};
      view.changed(false);
      steps.first = click();
      steps.again = click();
      steps.elsewhere = click(otherPoint);
      steps.elsewhereAgain = click(otherPoint);
      view.setSelection([other]);
      steps.afterSelecting = click();
      view.hide([id]);
      steps.hidden = click();
      view.showAll();
      steps.shown = click();
      view.highlight([other]);
      steps.ghosted = click();
      view.setSelection([id]);
      steps.ghostedButSelected = click();
      view.clearHighlight();
      view.setSelection(selectedBefore);
      view.viewFrom('top');
      steps.cameraMoved = click();
      view.fitAll();
      buffer.drawInto = draw;
      return { id, other, steps };
    });
    const { id, other, steps } = seen;
    assert.notEqual(id, other);
    assert.deepEqual(
      {
        first: steps.first,
        again: steps.again,
        elsewhere: steps.elsewhere,
        elsewhereAgain: steps.elsewhereAgain,
        afterSelecting: steps.afterSelecting,
        hidden: steps.hidden.draws,
        shown: steps.shown,
        ghosted: steps.ghosted.draws,
        ghostedButSelected: steps.ghostedButSelected,
        cameraMoved: steps.cameraMoved.draws,
      },
      {
        first: { picked: id, draws: 1 },
        again: { picked: id, draws: 0 },
        elsewhere: { picked: other, draws: 1 },
        elsewhereAgain: { picked: other, draws: 0 },
        afterSelecting: { picked: id, draws: 0 },
        hidden: 1,
        shown: { picked: id, draws: 1 },
        ghosted: 1,
        ghostedButSelected: { picked: id, draws: 1 },
        cameraMoved: 1,
      },
    );
    assert.notEqual(steps.hidden.picked, id, 'a hidden element is not picked');
    assert.notEqual(steps.ghosted.picked, id, 'a ghosted element is not picked');
  });

  test('a click after the camera moves answers what the whole id picture shows at that pixel', async () => {
    // Each view turns the camera; picks come first, while the id picture is out of date,
    // then a one-pixel box at each point reads the whole picture.
    const seen = new Set();
    for (const direction of ['top', 'front', 'iso']) {
      const found = await page.evaluate((name) => {
        const view = document.getElementById('model').view;
        view.viewFrom(name);
        const rect = view.canvas.getBoundingClientRect();
        const points = [];
        for (let i = 1; i < 12; i++) for (let j = 1; j < 12; j++) points.push([rect.left + (rect.width * i) / 12 + 0.5, rect.top + (rect.height * j) / 12 + 0.5]);
        const picked = points.map(([x, y]) => view.pick(x, y));
        const boxed = points.map(([x, y]) => view.idsInBox(x, y, x, y, false)[0] ?? null);
        return { picked, boxed };
      }, direction);
      assert.deepEqual(found.picked, found.boxed, `seen from ${direction}`);
      assert.ok(found.picked.filter((id) => id !== null).length >= 10, `from ${direction} the grid hits only ${found.picked.filter((id) => id !== null)}`);
      for (const id of found.picked) if (id !== null) seen.add(id);
    }
    assert.ok(seen.size >= 4, `the three views pick only ${[...seen]}`);
  });

  test('right after the camera moves away, the ids are read with the clipping of where it is now', async () => {
    const shown = await page.evaluate((ids) => {
      const view = document.getElementById('model').view;
      const count = () => ids.filter((id) => view.screenPoint(id) !== null).length;
      // Framed close to the smallest element, then moved out to see it all.
      const radius = (id) => view.sphereOf(view.indicesOf.get(id)).radius;
      const smallest = ids.reduce((a, b) => (radius(b) < radius(a) ? b : a));
      view.frame([smallest]);
      view.drawNow();
      view.fitAll();
      const beforeAFrame = count();
      view.drawNow();
      view.resize();
      return { beforeAFrame, afterAFrame: count() };
    }, loaded.drawn);
    assert.ok(shown.afterAFrame > 10, JSON.stringify(shown));
    assert.equal(shown.beforeAFrame, shown.afterAFrame);
  });

  test('right after each camera button, before a frame, screenPoint answers for the new camera', async () => {
    const found = await page.evaluate(async (ids) => {
      const view = document.getElementById('model').view;
      const radius = (id) => view.sphereOf(view.indicesOf.get(id)).radius;
      const smallest = ids.reduce((a, b) => (radius(b) < radius(a) ? b : a));
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const seen = () => ids.filter((id) => window.clustrel.screenPoint(id) !== null);
      const out = {};
      for (const button of document.querySelectorAll('#model [role=toolbar][aria-label=Camera] button')) {
        // Drawn from close to the smallest element; Fit selection frames another.
        await window.clustrel.select([ids[0]]);
        view.frame([smallest]);
        await frame();
        button.click();
        const beforeAFrame = seen();
        await frame();
        view.changed(false);
        out[button.textContent] = { beforeAFrame, afterAFrame: seen() };
      }
      await window.clustrel.select([]);
      return out;
    }, loaded.drawn);
    for (const [name, { beforeAFrame, afterAFrame }] of Object.entries(found)) {
      assert.ok(afterAFrame.length > 0, `${name}: nothing shows`);
      assert.deepEqual(beforeAFrame, afterAFrame, name);
    }
    assert.deepEqual(Object.keys(found), ['Fit all', 'Fit selection', 'Top', 'Front', 'Iso']);
  });

  test('a box left to right selects what lies inside it, right to left what it touches', async () => {
    await inView(page, 'viewFrom', 'iso');
    const shown = await page.evaluate(() => {
      const view = document.getElementById('model').view;
      return view.ids().map((id) => ({ id, point: view.screenPoint(id) })).filter((one) => one.point);
    });
    const middle = canvas.x + canvas.width / 2;
    const left = { x: canvas.x + 2, y: canvas.y + 2 };
    const leftHalf = { x: middle, y: canvas.y + canvas.height - 2 };
    const whole = { x: canvas.x + canvas.width - 2, y: canvas.y + canvas.height - 2 };

    await drag(page, left, whole);
    const [all] = await takeEvents(page);
    assert.deepEqual(sorted(all.box), sorted(shown.map((one) => one.id)), 'the whole canvas encloses everything in sight');

    await drag(page, leftHalf, left);
    const [touched] = await takeEvents(page);
    for (const { id, point } of shown) {
      if (point.x < middle - 1) assert.ok(touched.box.includes(id), `${id} shows in the left half`);
    }
    assert.ok(touched.box.length < shown.length, 'the right half holds elements the left half does not touch');

    await drag(page, left, leftHalf);
    const [inside] = await takeEvents(page);
    assert.ok(inside.box.length > 0, 'some elements lie in the left half whole');
    for (const id of inside.box) assert.ok(touched.box.includes(id), `${id} lies inside, so it touches too`);
    for (const { id, point } of shown) {
      if (point.x > middle + 1) assert.ok(!inside.box.includes(id), `${id} shows in the right half, so it is not inside the left`);
    }
    assert.ok(inside.box.length < touched.box.length, 'elements across the middle are touched but not inside');
    await h.screenshot(page, 'view-fzk-box');
  });

  test('the camera buttons look from other sides at the whole model', async () => {
    const seen = {};
    for (const name of ['Top', 'Front', 'Iso', 'Fit all']) {
      await page.getByRole('toolbar', { name: 'Camera' }).getByRole('button', { name, exact: true }).click();
      seen[name] = await page.evaluate(() => {
        const view = document.getElementById('model').view;
        return view.ids().filter((id) => view.screenPoint(id)).sort((a, b) => a - b);
      });
      assert.ok(seen[name].length > 0, `${name}: nothing shows`);
    }
    // From above the roof covers the house; from the front its walls and windows show.
    assert.ok(seen.Front.length > seen.Top.length, 'the front shows more than the roof');
    assert.notDeepEqual(seen.Top, seen.Front);
    assert.deepEqual(seen['Fit all'], seen.Iso, 'fitting all keeps the direction');
    await h.screenshot(page, 'view-fzk-front');
  });

  test('the view follows a resize of its pane and a change of pixel ratio: canvas, camera and picking', async () => {
    const cdp = await page.context().newCDPSession(page);
    const pixelRatio = (deviceScaleFactor) => cdp.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 900, deviceScaleFactor, mobile: false });
    // Wider, narrower with the panes laid out otherwise, a window moved to a
    // denser screen (or zoomed), then back to where the other tests run.
    const steps = [
      { at: '1800x1000', change: () => page.setViewportSize({ width: 1800, height: 1000 }) },
      { at: '1000x700', change: () => page.setViewportSize({ width: 1000, height: 700 }) },
      { at: '1400x900 at 2 pixels per pixel', change: () => pixelRatio(2) },
      { at: '1400x900', change: () => pixelRatio(1) },
    ];
    // Selected elements are drawn blue over the highlight.
    await page.evaluate(() => window.clustrel.select([]));
    await h.eventually(async () => assert.deepEqual(await inView(page, 'selected'), []));
    for (const { at, change } of steps) {
      await change();
      await h.eventually(async () => {
        const now = await page.evaluate(() => {
          const view = document.getElementById('model').view;
          const rect = view.canvas.getBoundingClientRect();
          return {
            pane: [view.container.clientWidth, view.container.clientHeight],
            canvas: [rect.width, rect.height],
            drawingBuffer: [view.canvas.width, view.canvas.height],
            ratio: Math.min(window.devicePixelRatio, 2),
            aspect: view.camera.aspect,
          };
        });
        assert.deepEqual(now.canvas, now.pane, at);
        assert.deepEqual(now.drawingBuffer, now.pane.map((length) => Math.floor(length * now.ratio)), `${at}: ${JSON.stringify(now)}`);
        assert.ok(Math.abs(now.aspect - now.pane[0] / now.pane[1]) < 1e-6, `${at}: aspect ${now.aspect} for ${now.pane}`);
      });
      await inView(page, 'fitAll');
      const box = await page.locator('#model canvas').boundingBox();
      const shown = await page.evaluate(() => {
        const view = document.getElementById('model').view;
        return view.ids().map((id) => ({ id, point: view.screenPoint(id) })).filter((one) => one.point);
      });
      assert.ok(shown.length >= 10, `${at}: only ${shown.length} elements show`);
      for (const { id, point } of shown.filter((_, i) => i % Math.floor(shown.length / 5) === 0)) {
        assert.ok(point.x > box.x && point.x < box.x + box.width && point.y > box.y && point.y < box.y + box.height, `${at}: ${id} at ${JSON.stringify(point)}, the canvas ${JSON.stringify(box)}`);
        assert.equal(await inView(page, 'pick', point.x, point.y), id, at);
        await inView(page, 'highlight', [id]);
        const colour = await colourAt(page, point);
        await inView(page, 'clearHighlight');
        assert.ok(isAmber(colour), `${at}: ${id} highlighted shows as ${colour} at its point`);
      }
      await h.screenshot(page, `view-fzk-resized-${at.replace(/\W+/g, '-')}`);
    }
    await cdp.detach();
    assert.deepEqual(page.problems, []);
  });
});

describe('a project without a model', { skip: setup }, () => {
  const fixture = h.useServer();
  let page;
  before(() => ({ page } = fixture));

  test('says so in the model pane while the tree works as before', async () => {
    const loaded = await h.modelReady(page);
    assert.equal(loaded.hasModel, false);
    await page.getByText('This project has no model.').waitFor();
    assert.equal(await page.locator('#model canvas').isVisible(), false);
    await page.getByRole('button', { name: 'New folder' }).click();
    const dialog = page.getByRole('dialog', { name: 'New folder' });
    await dialog.getByRole('textbox', { name: 'Name' }).fill('Made beside no model');
    await dialog.getByRole('button', { name: 'Create' }).click();
    await h.treeItem(page, 'Made beside no model').waitFor();
    assert.deepEqual(page.problems, []);
    await h.screenshot(page, 'view-no-model');
  });
});

describe('a generated sample model in the view', { skip: setup || h.missingSampleIfc() || false }, () => {
  const fixture = h.useServer({ project: () => h.sampleIfcProject(['--storeys', '2', '--bays', '3', '2']) });
  let server;
  let page;
  before(() => ({ server, page } = fixture));

  test('every part is drawn and every drawn element is in the project', async () => {
    const loaded = await h.modelReady(page);
    const parts = await partIds(server);
    const { body } = await server.send('Host.Elements');
    const known = new Set(body.elements.map((element) => element.id));
    assert.ok(parts.length > 20);
    const drawn = new Set(loaded.drawn);
    assert.deepEqual(parts.filter((id) => !drawn.has(id)), [], 'parts without a mesh');
    assert.deepEqual(loaded.drawn.filter((id) => !known.has(id)), []);
    assert.equal(loaded.unknown, 0);
    await h.screenshot(page, 'view-sample-ifc');
  });
});
