// Filling a group through the page: the host's selection added as a batch and
// taken back, and the element list's multi-select becoming the host's selection.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || false;

describe('members and batches', { skip }, () => {
  let walls;
  const fixture = h.useServer({
    setup: async ({ server, project }) => {
      const answer = await server.send('Clx.Query.CreateCustomGroup', {
        id: project.sample.rootFolder,
        label: 'Walls',
        className: 'CustomGroupFolder',
        type: 'manualClx',
      });
      walls = answer.body.id;
    },
  });
  let project;
  let server;
  let page;
  before(() => ({ project, server, page } = fixture));

  const membersOnDisk = () => {
    const [answer] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(walls) } }]);
    return answer.body.data.map((entry) => Number(entry.ObjectId));
  };

  test('the selection added as a hidden batch is listed with its size and taken back whole', async () => {
    const [first, second] = project.sample.assemblies;
    await server.send('Host.Select', { ids: [first.parts[0], second.parts[0]] });
    await h.treeItem(page, 'Walls').click();
    const batches = page.getByRole('table', { name: 'Batches' });
    assert.equal(await page.getByRole('checkbox', { name: /hidden batch/ }).isChecked(), true);
    await page.getByRole('button', { name: 'Add selection' }).click();
    await batches.waitFor();
    const rows = batches.locator('tbody tr');
    await h.eventually(async () => assert.equal(await rows.count(), 1));
    // Two selected parts of two assemblies: both assemblies, one batch.
    const [number, size] = await h.eventually(async () => {
      const cells = await rows.first().locator('td').allTextContents();
      assert.equal(cells.length, 3);
      return cells;
    });
    assert.equal(size, '2');
    assert.deepEqual(membersOnDisk(), [first.id, second.id].sort((a, b) => a - b));
    await h.eventually(async () => assert.equal(await page.getByRole('grid', { name: 'Elements of Walls' }).locator('tbody tr').count(), 2));
    // In the tree the batch's members stand in the group's place, marked as the batch's.
    await h.treeItem(page, 'Walls').press('ArrowRight');
    const member = h.treeItem(page, 'Assembly 1');
    await member.waitFor();
    assert.equal(await member.getAttribute('aria-description'), `assembly, in hidden batch ${number}`);
    await h.screenshot(page, 'batches');

    await server.send('Host.Select', { ids: [project.sample.assemblies[2].parts[1]] });
    await page.getByRole('button', { name: 'Add selection' }).click();
    await h.eventually(async () => assert.equal(await rows.count(), 2));
    await page.getByRole('button', { name: `Take back batch ${number.slice(1)}` }).click();
    await h.eventually(async () => assert.equal(await rows.count(), 1));
    assert.deepEqual(membersOnDisk(), [project.sample.assemblies[2].id]);
    assert.equal(await h.treeItem(page, 'Walls').getAttribute('aria-description'), 'manual group, 1 element');
  });

  test('clicking, Shift-clicking and Ctrl-clicking elements sets the host selection', async () => {
    await server.send('Host.Select', { ids: project.sample.looseParts.concat(project.sample.assemblies[3].parts) });
    await page.getByRole('checkbox', { name: /hidden batch/ }).uncheck();
    await page.getByRole('button', { name: 'Add selection' }).click();
    const list = page.getByRole('grid', { name: 'Elements of Walls' });
    await h.eventually(async () => assert.ok((await list.locator('tbody tr').count()) >= 2));
    const rows = list.locator('tbody tr');
    const idOf = async (index) => Number(await rows.nth(index).getAttribute('data-id'));
    const selection = async () => (await server.send('Host.Selection')).body;

    await rows.nth(0).click();
    await rows.nth(1).click({ modifiers: ['Shift'] });
    const both = [await idOf(0), await idOf(1)];
    await h.eventually(async () => assert.deepEqual((await selection()).ids, both));
    await rows.nth(0).click({ modifiers: ['Control'] });
    await h.eventually(async () => assert.deepEqual((await selection()).ids, [both[1]]));
    assert.deepEqual(await rows.evaluateAll((trs) => trs.map((tr) => tr.getAttribute('aria-selected'))).then((s) => s.slice(0, 2)), ['false', 'true']);
    await h.eventually(async () => assert.equal(await page.locator('#selection').textContent(), '1 selected'));

    // The chosen element leaves the group, the other stays.
    await page.getByRole('button', { name: 'Remove chosen from group' }).click();
    await h.eventually(async () => assert.deepEqual(membersOnDisk().filter((id) => both.includes(id)), [both[0]]));
  });

  test('"Show selection" opens the tree down to the selected element', async () => {
    const assembly = project.sample.assemblies[2];
    await server.send('Host.Select', { ids: [assembly.id] });
    await h.treeItem(page, 'Walls').click();
    await page.keyboard.press('ArrowLeft');
    await page.getByRole('button', { name: 'Show selection' }).click();
    await h.eventually(async () => assert.equal(await h.treeItem(page, 'Walls').getAttribute('aria-expanded'), 'true'));
    const selected = page.locator('[role="treeitem"][aria-selected="true"]');
    await h.eventually(async () => assert.equal(await selected.getAttribute('aria-level'), '2'));
    assert.deepEqual(page.problems, []);
  });

  test('batches added straight into a group are listed with their sizes and one is taken back', async () => {
    const made = await server.send('Clx.Query.CreateCustomGroup', {
      id: project.sample.rootFolder,
      label: 'Columns',
      className: 'CustomGroupFolder',
      type: 'manualClx',
    });
    const columns = made.body.id;
    const onDisk = () => {
      const [answer] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(columns) } }]);
      return answer.body.data.map((entry) => Number(entry.ObjectId)).sort((a, b) => a - b);
    };
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Columns').isVisible()));
    await h.treeItem(page, 'Columns').click();
    const rows = page.getByRole('table', { name: 'Batches' }).locator('tbody tr');
    const [one, two, three] = project.sample.assemblies;
    const addDirectly = async (ids, batches) => {
      await server.send('Host.Select', { ids });
      await page.getByRole('checkbox', { name: /hidden batch/ }).uncheck();
      await page.getByRole('button', { name: 'Add selection' }).click();
      await h.eventually(async () => assert.equal(await rows.count(), batches));
    };
    await addDirectly([one.id], 1);
    await addDirectly([two.id, three.id], 2);
    await h.eventually(async () => assert.deepEqual(await rows.evaluateAll((trs) => trs.map((tr) => tr.className)), ['direct-batch', 'direct-batch']));
    const cells = async () => Promise.all([0, 1].map((i) => rows.nth(i).locator('td').allTextContents()));
    // The latest batch first: two elements, then the one before it.
    // The table is drawn again when the change comes back on the event stream; read it once it is whole.
    const [latest, earlier] = await h.eventually(async () => {
      const read = await cells();
      assert.ok(read.every((row) => row.length === 3), JSON.stringify(read));
      return read;
    });
    assert.deepEqual([latest[1], earlier[1]], ['2', '1']);
    assert.notEqual(latest[0], earlier[0]);
    assert.deepEqual(onDisk(), [one.id, two.id, three.id].sort((a, b) => a - b));
    // In the tree they are plain members: neither dimmed nor marked as a hidden batch's.
    await h.treeItem(page, 'Columns').press('ArrowRight');
    const members = h.treeItem(page, 'Columns').getByRole('treeitem');
    await h.eventually(async () => assert.equal(await members.count(), 3));
    const marks = await members.evaluateAll((items) =>
      items.map((item) => ({
        description: item.getAttribute('aria-description'),
        dimmed: item.classList.contains('in-batch'),
        batch: item.querySelector(':scope > .row .batch')?.textContent ?? null,
      })),
    );
    assert.deepEqual(marks, Array(3).fill({ description: 'assembly', dimmed: false, batch: null }));
    await h.screenshot(page, 'direct-batches');

    await page.getByRole('button', { name: `Take back batch ${latest[0].slice(1)}` }).click();
    await h.eventually(async () => assert.equal(await rows.count(), 1));
    await h.eventually(async () => assert.deepEqual((await rows.first().locator('td').allTextContents()).slice(0, 2), earlier.slice(0, 2)));
    assert.deepEqual(onDisk(), [one.id]);
    // The element list shows the properties the host holds for the element.
    const { body } = await server.send('Host.Elements', { properties: true });
    const held = body.elements.find((element) => element.id === one.id).properties;
    assert.ok(held.Level && held.Status);
    const list = page.getByRole('grid', { name: 'Elements of Columns' });
    // Headers and cells of one drawing of the list (it is drawn again as the change comes back).
    const shown = await h.eventually(async () => {
      const [headers, cells] = await list.evaluate((table) => [
        [...table.querySelectorAll('thead th')].map((th) => th.textContent),
        [...table.querySelectorAll('tbody tr:first-child td')].map((td) => td.textContent),
      ]);
      assert.equal(cells[0], String(one.id));
      return Object.fromEntries(headers.map((name, i) => [name, cells[i]]));
    });
    assert.deepEqual([shown.Class, shown.Level, shown.Status, shown.Material], ['ConstructionAssembly', held.Level, held.Status, '']);
    assert.deepEqual(page.problems, []);
  });

  test('a selection another program makes is marked in the element list as it arrives', async () => {
    // Walls is open: its own row, not the middle of its children.
    await h.treeItem(page, 'Walls').locator(':scope > .row').click();
    const rows = page.getByRole('grid', { name: 'Elements of Walls' }).locator('tbody tr');
    await h.eventually(async () => assert.ok((await rows.count()) >= 1));
    const ids = await rows.evaluateAll((trs) => trs.map((tr) => Number(tr.getAttribute('data-id'))));
    // One listed element and one that is not, then all listed, then none.
    const outside = project.sample.assemblies.map((assembly) => assembly.id).find((id) => !ids.includes(id));
    const marked = () => rows.evaluateAll((trs) => trs.filter((tr) => tr.getAttribute('aria-selected') === 'true').map((tr) => Number(tr.getAttribute('data-id'))));
    for (const chosen of [[ids[0], outside], ids, []]) {
      await server.send('Host.Select', { ids: chosen });
      await h.eventually(async () => assert.deepEqual(await marked(), chosen.filter((id) => ids.includes(id))));
      await h.eventually(async () => assert.equal(await page.locator('#selection').textContent(), `${chosen.length} selected`));
    }
    assert.deepEqual(page.problems, []);
  });

  test('unticking "as a hidden batch" holds when the panel is drawn again and on the next group', async () => {
    const made = await server.send('Clx.Query.CreateCustomGroup', {
      id: project.sample.rootFolder,
      label: 'Slabs',
      className: 'CustomGroupFolder',
      type: 'manualClx',
    });
    assert.equal(made.status, 'success');
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Slabs').isVisible()));
    await h.treeItem(page, 'Slabs').click();
    const box = page.getByRole('checkbox', { name: /hidden batch/ });
    await box.check();
    await box.uncheck();
    // A change saved elsewhere draws the panel again: wait until the box shown is a new one.
    const drawn = await box.elementHandle();
    await server.send('Clx.Query.CreateCustomGroupFolder', { id: project.sample.rootFolder, label: 'Elsewhere' });
    await h.eventually(async () => assert.equal(await drawn.evaluate((node) => node.isConnected), false));
    assert.equal(await box.isChecked(), false);
    await h.screenshot(page, 'batch-choice-kept');
    // The add follows the box as shown: straight into the group, no hidden batch.
    await server.send('Host.Select', { ids: [project.sample.assemblies[0].id] });
    await page.getByRole('button', { name: 'Add selection' }).click();
    const rows = page.getByRole('table', { name: 'Batches' }).locator('tbody tr');
    await h.eventually(async () => assert.deepEqual(await rows.evaluateAll((trs) => trs.map((tr) => tr.className)), ['direct-batch']));
    // One choice for the page: another group shows it, and ticking it there holds on the way back.
    await h.treeItem(page, 'Walls').locator(':scope > .row').click();
    await h.eventually(async () => assert.equal(await page.locator('#details-title').textContent(), 'Walls'));
    assert.equal(await box.isChecked(), false);
    await box.check();
    await h.treeItem(page, 'Slabs').click();
    await h.eventually(async () => assert.equal(await page.locator('#details-title').textContent(), 'Slabs'));
    assert.equal(await box.isChecked(), true);
    assert.deepEqual(page.problems, []);
  });
});
