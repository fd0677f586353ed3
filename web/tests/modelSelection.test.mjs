// The selection between the 3D view and the host, both ways, on the FZK
// house: a click or a box in the view becomes the host's selection (read back
// over the API, as another program sees it) and reaches another page; an
// element chosen in the element list or the tree is selected and framed.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const house = h.sharedModel('AC20-FZK-Haus.ifc');
const skip = h.missingSetup() || (house ? false : 'the FZK house of the shared data is not on this machine');
const ascending = (ids) => [...ids].sort((a, b) => a - b);

describe('selecting in the 3D view', { skip }, () => {
  let doors;
  const fixture = h.useServer({
    project: () => h.importProject(house),
    pages: 2,
    // A manual group "Doors" holding the house's doors themselves.
    setup: async ({ server, project }) => {
      const { body } = await server.send('Host.Elements', { properties: true });
      doors = body.elements.filter((element) => element.properties && element.properties.IfcClass === 'IfcDoor').map((element) => element.id);
      const made = await server.send('Clx.Query.CreateCustomGroup', {
        id: project.imported.rootFolder,
        label: 'Doors',
        className: 'CustomGroupFolder',
        type: 'manualClx',
      });
      await server.send('Host.Display', { ids: doors });
      await server.send('Clx.Query.AddDisplayedElements', { id: made.body.id });
    },
  });
  let server;
  let page;
  let other;
  before(async () => {
    ({ server } = fixture);
    [page, other] = fixture.pages;
    for (const each of fixture.pages) await each.evaluate(() => window.clustrel.ready);
  });

  const hostSelection = async () => (await server.send('Host.Selection')).body.ids;
  const pointOf = (id) => page.evaluate((id) => window.clustrel.screenPoint(id), id);
  const canvasBox = () => page.locator('#model canvas').boundingBox();
  // Drawn elements that can be seen from where the camera is, with a pixel of each.
  const seen = async (count) => {
    const out = [];
    for (const id of await page.evaluate(() => window.clustrel.visible())) {
      const point = await pointOf(id);
      if (point) out.push({ id, point });
      if (out.length === count) break;
    }
    return out;
  };

  test('a click selects exactly the element under it; Shift adds, Ctrl takes out, Esc clears; the other page follows', async () => {
    assert.ok(doors.length > 0);
    const [a, b, c] = await seen(3);
    assert.ok(c, 'three elements can be seen');
    const rows = [
      { click: a, modifiers: [], selection: [a.id] },
      { click: b, modifiers: ['Shift'], selection: [a.id, b.id] },
      { click: a, modifiers: ['Control'], selection: [b.id] },
      { click: c, modifiers: ['Control'], selection: [b.id, c.id] },
    ];
    for (const row of rows) {
      assert.equal(await page.evaluate(([x, y]) => window.clustrel.pick(x, y), [row.click.point.x, row.click.point.y]), row.click.id);
      for (const key of row.modifiers) await page.keyboard.down(key);
      await page.mouse.click(row.click.point.x, row.click.point.y);
      for (const key of row.modifiers) await page.keyboard.up(key);
      const expected = ascending(row.selection);
      await h.eventually(async () => assert.deepEqual(await hostSelection(), expected));
      await h.eventually(async () => assert.deepEqual(ascending(await other.evaluate(() => window.clustrel.selection())), expected));
      assert.equal(await page.locator('#selection').textContent(), `${expected.length} selected`);
    }
    await page.keyboard.press('Escape');
    await h.eventually(async () => assert.deepEqual(await hostSelection(), []));
    await h.eventually(async () => assert.deepEqual(await other.evaluate(() => window.clustrel.selection()), []));

    // A click where nothing is drawn clears the selection too.
    await page.evaluate((id) => window.clustrel.select([id]), a.id);
    const box = await canvasBox();
    const empty = { x: box.x + 3, y: box.y + 3 };
    assert.equal(await page.evaluate(([x, y]) => window.clustrel.pick(x, y), [empty.x, empty.y]), null);
    await page.mouse.click(empty.x, empty.y);
    await h.eventually(async () => assert.deepEqual(await hostSelection(), []));
    assert.deepEqual(page.problems, []);
    assert.deepEqual(other.problems, []);
  });

  test('a selection made by another program is drawn as selected in the view', async () => {
    await server.send('Host.Select', { ids: doors });
    const drawnSelected = () => page.evaluate(() => document.getElementById('model').view.selected());
    await h.eventually(async () => assert.deepEqual(ascending(await drawnSelected()), ascending(doors)));
    await server.send('Host.Select', { ids: [] });
    await h.eventually(async () => assert.deepEqual(await drawnSelected(), []));
  });

  test('a box dragged left to right selects what it encloses; with Shift it adds', async () => {
    const box = await canvasBox();
    // What the view handed over for each drag: the host must hold exactly that.
    await page.evaluate(() => {
      window.boxed = [];
      document.getElementById('model').view.onBoxSelect((ids) => window.boxed.push(ids));
    });
    const drag = async (from, to, modifiers = []) => {
      // Playwright's mouse takes no modifiers: the keys are held around it.
      for (const key of modifiers) await page.keyboard.down(key);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
      await page.mouse.move(to.x, to.y, { steps: 4 });
      await page.mouse.up();
      for (const key of modifiers) await page.keyboard.up(key);
    };
    await drag({ x: box.x + 2, y: box.y + 2 }, { x: box.x + box.width - 2, y: box.y + box.height - 2 });
    const whole = await h.eventually(async () => {
      const [ids] = await page.evaluate(() => window.boxed);
      assert.ok(ids && ids.length > 0);
      return ascending(ids);
    });
    await h.eventually(async () => assert.deepEqual(await hostSelection(), whole));
    // Everything that can be seen lies in a box round the whole view.
    const [a, b] = await seen(2);
    assert.ok(whole.includes(a.id) && whole.includes(b.id));

    await page.evaluate(() => window.clustrel.select([]));
    await h.eventually(async () => assert.deepEqual(await hostSelection(), []));
    const around = (point) => [{ x: point.x - 40, y: point.y - 40 }, { x: point.x + 40, y: point.y + 40 }];
    await drag(...around(a.point));
    const first = await h.eventually(async () => {
      const ids = (await page.evaluate(() => window.boxed))[1];
      assert.ok(ids);
      return ids;
    });
    await h.eventually(async () => assert.deepEqual(await hostSelection(), ascending(first)));
    await drag(...around(b.point), ['Shift']);
    const second = await h.eventually(async () => {
      const ids = (await page.evaluate(() => window.boxed))[2];
      assert.ok(ids);
      return ids;
    });
    await h.eventually(async () => assert.deepEqual(await hostSelection(), ascending(new Set([...first, ...second]))));
    assert.deepEqual(page.problems, []);
  });

  test('an element chosen in the element list or the tree is selected and framed, and "Show selection" finds a picked one', async () => {
    // Framed: the element shows near the middle of the view.
    const nearMiddle = async (id) => {
      const box = await canvasBox();
      const point = await pointOf(id);
      assert.ok(point, `#${id} can be seen`);
      assert.ok(Math.abs(point.x - (box.x + box.width / 2)) < box.width * 0.2, JSON.stringify({ point, box }));
      assert.ok(Math.abs(point.y - (box.y + box.height / 2)) < box.height * 0.2, JSON.stringify({ point, box }));
    };
    await page.getByRole('button', { name: 'Fit all' }).click();
    const group = h.treeItem(page, 'Doors');
    await group.click();
    const rows = page.getByRole('grid', { name: 'Elements of Doors' }).locator('tbody tr');
    await h.eventually(async () => assert.equal(await rows.count(), doors.length));
    const listed = Number(await rows.last().getAttribute('data-id'));
    await rows.last().click();
    await h.eventually(async () => assert.deepEqual(await hostSelection(), [listed]));
    await h.eventually(() => nearMiddle(listed));

    await page.getByRole('button', { name: 'Fit all' }).click();
    await group.press('ArrowRight');
    const first = Number(await rows.first().getAttribute('data-id'));
    const items = page.locator('[role="treeitem"]');
    await h.eventually(async () => assert.ok((await items.count()) > 1));
    const paths = await items.evaluateAll((all) => all.map((item) => item.getAttribute('data-path')));
    const at = paths.findIndex((path) => JSON.parse(path.slice(path.indexOf('|') + 1)).instanceId === first);
    assert.ok(at >= 0, 'the door is in the tree under its group');
    await items.nth(at).locator(':scope > .row').click();
    await h.eventually(async () => assert.deepEqual(await hostSelection(), [first]));
    await h.eventually(() => nearMiddle(first));
    // The tree marks the selected elements it shows, whoever selected them.
    const marked = () => page.locator('[role="treeitem"].in-selection').evaluateAll((all) => all.map((item) => item.getAttribute('aria-label')));
    assert.deepEqual(await marked(), [await items.nth(at).getAttribute('aria-label')]);
    await server.send('Host.Select', { ids: doors });
    await h.eventually(async () => assert.equal((await marked()).length, doors.length));

    // Picked in the view, found in the tree: a door that shows from outside.
    await group.press('ArrowLeft');
    await group.locator(':scope > .row').click();
    await page.getByRole('button', { name: 'Fit all' }).click();
    const outside = await h.eventually(async () => {
      for (const door of doors) {
        const point = await pointOf(door);
        if (point) return { door, point };
      }
      return assert.fail('a door shows from outside');
    });
    await page.mouse.click(outside.point.x, outside.point.y);
    await h.eventually(async () => assert.deepEqual(await hostSelection(), [outside.door]));
    await page.getByRole('button', { name: 'Show selection' }).click();
    const chosen = page.locator('[role="treeitem"][aria-selected="true"]');
    await h.eventually(async () => assert.equal(await h.instanceIdOf(chosen), outside.door));
    assert.deepEqual(page.problems, []);
  });
});
