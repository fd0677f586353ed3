// The group tree in a real browser: it is drawn as a WAI-ARIA tree, and every
// edit made through the page is what the project file holds afterwards (read
// back by a separate `run` process).
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || false;

describe('the group tree', { skip }, () => {
  const ids = {};
  const fixture = h.useServer({
    setup: async ({ server, project }) => {
      const root = project.sample.rootFolder;
      const made = async (type, request) => (await server.send(type, request)).body.id;
      ids.planning = await made('Clx.Query.CreateCustomGroupFolder', { id: root, label: 'Planning' });
      const group = (parent, label, className, type = 'manualClx') =>
        made('Clx.Query.CreateCustomGroup', { id: parent, label, className, type });
      ids.walls = await group(ids.planning, 'Walls', 'CustomGroupFolder');
      ids.slabs = await group(ids.planning, 'Slabs', 'CustomGroupFolder');
      ids.roofs = await group(ids.planning, 'Roofs', 'CustomGroupFolder');
      ids.doors = await group(ids.walls, 'Doors', 'CustomGroup');
      ids.windows = await group(ids.walls, 'Windows', 'CustomGroup');
      ids.byMaterial = await group(root, 'By material', 'CustomGroupFolder', 'generatedClx');
      await server.send('Host.Select', { ids: project.sample.assemblies[0].parts });
      await server.send('Clx.Query.AddSelectedElements', { id: ids.walls });
    },
  });
  let project;
  let page;
  before(() => ({ project, page } = fixture));

  // The groups directly below a folder or group, in the order the tree draws
  // them from the project file (a separate process reads it).
  function orderOnDisk(parentId) {
    const [classes, drawn] = h.runLookup(project, [
      { type: 'Clx.Query.GetClassIdNameMap' },
      { type: 'Host.Nodes', request: { ruleset: 'CustomGroup' } },
    ]);
    const groupClass = Number(classes.body.CustomGroup);
    const find = (nodes) => {
      for (const node of nodes) {
        if (node.key.instanceId === parentId) return node;
        const below = find(node.children);
        if (below) return below;
      }
      return null;
    };
    return find(drawn.body.nodes)
      .children.filter((node) => node.key.classId === groupClass)
      .map((node) => node.label);
  }

  test('draws folders and groups as a tree, with kinds, member counts and levels', async () => {
    const tree = page.getByRole('tree', { name: 'Groups' });
    const planning = h.treeItem(page, 'Planning');
    assert.equal(await planning.getAttribute('aria-level'), '1');
    assert.equal(await planning.getAttribute('aria-expanded'), 'false');
    assert.equal(await h.treeItem(page, 'By material').getAttribute('aria-description'), 'generated group');

    await planning.click();
    assert.equal(await planning.getAttribute('aria-selected'), 'true');
    await page.keyboard.press('ArrowRight');
    await h.eventually(async () => assert.equal(await planning.getAttribute('aria-expanded'), 'true'));
    const walls = h.treeItem(page, 'Walls');
    await walls.waitFor();
    assert.equal(await walls.getAttribute('aria-level'), '2');
    // The selection's four parts are one assembly: one member.
    assert.equal(await walls.getAttribute('aria-description'), 'manual group, 1 element');
    assert.equal(await tree.locator('[role="group"] > [role="treeitem"]').count() >= 3, true);

    await page.keyboard.press('ArrowDown');
    assert.equal(await walls.getAttribute('aria-selected'), 'true');
    await h.eventually(async () => assert.equal(await page.locator('#details-title').textContent(), 'Walls'));
    await page.keyboard.press('ArrowLeft');
    assert.equal(await planning.getAttribute('aria-selected'), 'true');
    await h.screenshot(page, 'tree');
    assert.deepEqual(page.problems, []);
  });

  test('a name typed and Enter makes the folder; Enter on no name makes nothing', async () => {
    await h.treeItem(page, 'Planning').click();
    await page.getByRole('button', { name: 'New folder' }).click();
    const dialog = page.getByRole('dialog', { name: 'New folder' });
    const name = dialog.getByRole('textbox', { name: 'Name' });
    await name.fill('');
    await name.press('Enter');
    assert.ok(await dialog.isVisible(), 'Enter on an empty name closed the dialog');
    await name.fill('Level by Enter');
    await name.press('Enter');
    // The tree is drawn from the server's answer, so the item is there only once the folder was made.
    await h.treeItem(page, 'Level by Enter').waitFor();
    assert.equal(await dialog.count(), 0);
  });

  test('a folder and a group made through the toolbar are in the project file', async () => {
    await h.treeItem(page, 'Planning').click();
    await page.getByRole('button', { name: 'New folder' }).click();
    const dialog = page.getByRole('dialog', { name: 'New folder' });
    await dialog.getByRole('textbox', { name: 'Name' }).fill('Level 2');
    await dialog.getByRole('button', { name: 'Create' }).click();
    await h.treeItem(page, 'Level 2').waitFor();

    await h.treeItem(page, 'Level 2').click();
    await page.getByRole('button', { name: 'New group', exact: true }).click();
    await page.getByRole('dialog', { name: 'New group' }).getByRole('textbox', { name: 'Name' }).fill('Columns "north" <b>');
    await page.getByRole('button', { name: 'Create' }).click();
    // The new group is shown open in its folder and chosen.
    const made = h.treeItem(page, 'Columns "north" <b>');
    await made.waitFor();
    await h.eventually(async () => assert.equal(await made.getAttribute('aria-selected'), 'true'));

    const [folders] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroups', request: { ObjectId: ids.planning } }]);
    assert.ok(folders.body.data.some((entry) => entry.Name === 'Columns "north" <b>'), JSON.stringify(folders.body));
    // A name is text, never markup.
    assert.equal(await page.locator('.tree b').count(), 0);
  });

  test('F2 renames in place; Escape keeps the old name', async () => {
    const roofs = h.treeItem(page, 'Roofs');
    await roofs.click();
    await page.keyboard.press('F2');
    const field = page.getByRole('textbox', { name: 'New name for Roofs' });
    await field.fill('Never saved');
    await field.press('Escape');
    assert.equal(await h.treeItem(page, 'Never saved').count(), 0);

    await roofs.click();
    await page.keyboard.press('F2');
    await page.getByRole('textbox', { name: 'New name for Roofs' }).fill('Roof slabs');
    await page.keyboard.press('Enter');
    await h.treeItem(page, 'Roof slabs').waitFor();
    assert.ok(orderOnDisk(ids.planning).includes('Roof slabs'));
    assert.ok(!orderOnDisk(ids.planning).includes('Roofs'));
  });

  test('a name being typed in place stays while changes saved by another process redraw the tree', async () => {
    const root = project.sample.rootFolder;
    h.runLookup(project, [
      { type: 'Clx.Query.CreateCustomGroup', request: { id: root, label: 'Named elsewhere', className: 'CustomGroupFolder', type: 'manualClx' } },
    ]);
    await h.treeItem(page, 'Named elsewhere').click();
    await page.keyboard.press('F2');
    const field = page.getByRole('textbox', { name: 'New name for Named elsewhere' });
    await field.fill('Named her');
    const typedInto = await field.elementHandle();
    for (const label of ['Made meanwhile 1', 'Made meanwhile 2']) {
      h.runLookup(project, [{ type: 'Clx.Query.CreateCustomGroupFolder', request: { id: root, label } }]);
      await h.treeItem(page, label).waitFor();
    }
    assert.equal(await typedInto.evaluate((input) => input.isConnected), false, 'the tree is drawn anew');
    assert.equal(await field.count(), 1);
    assert.equal(await field.inputValue(), 'Named her');
    await h.screenshot(page, 'rename-kept');
    // The caret is where it was: typing goes on at the end of what was typed.
    await page.keyboard.type('e');
    await page.keyboard.press('Enter');
    await h.treeItem(page, 'Named here').waitFor();
    assert.ok(h.groupsOnDisk(project, root).includes('Named here'));
    assert.ok(!h.groupsOnDisk(project, root).includes('Named elsewhere'));
    assert.deepEqual(page.problems, []);
  });

  test('a node opened and then gone starts closed when the same node is drawn again', async () => {
    const [made] = h.runLookup(project, [
      { type: 'Clx.Query.CreateCustomGroup', request: { id: project.sample.rootFolder, label: 'By part material', className: 'CustomGroupFolder', type: 'generatedClx' } },
    ]);
    const levelsElsewhere = (name) => {
      const [answer] = h.runLookup(project, [
        { type: 'Clx.Query.SetGroupProperties', request: { id: made.body.id, properties: [{ className: 'ConstructionPartInfo', name }] } },
      ]);
      assert.equal(answer.status, 'success', JSON.stringify(answer));
    };
    levelsElsewhere('Material');
    const group = h.treeItem(page, 'By part material');
    await group.locator(':scope > .row > .twisty').click();
    const timber = group.getByRole('treeitem', { name: 'Timber', exact: true });
    await timber.locator(':scope > .row > .twisty').click();
    await h.eventually(async () => assert.equal(await timber.getAttribute('aria-expanded'), 'true'));
    // Another process groups by another property: the value is gone; then back.
    levelsElsewhere('Level');
    await h.eventually(async () => assert.equal(await timber.count(), 0));
    levelsElsewhere('Material');
    await timber.waitFor();
    assert.equal(await timber.getAttribute('aria-expanded'), 'false');
    assert.deepEqual(page.problems, []);
  });

  test('Ctrl+C, Ctrl+V puts a numbered copy beside the group', async () => {
    await h.treeItem(page, 'Slabs').click();
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await h.treeItem(page, 'Slabs1').waitFor();
    assert.ok(orderOnDisk(ids.planning).includes('Slabs1'));
  });

  test('Delete asks, says what goes with the group, and deletes only when confirmed', async () => {
    await h.treeItem(page, 'Walls').click();
    await page.keyboard.press('Delete');
    const question = page.getByRole('alertdialog', { name: 'Delete "Walls"?' });
    await question.waitFor();
    const text = await question.textContent();
    assert.match(text, /2 groups in it/);
    assert.match(text, /1 element link/);
    await h.screenshot(page, 'delete-question');
    await question.getByRole('button', { name: 'Cancel' }).click();
    assert.ok(orderOnDisk(ids.planning).includes('Walls'));

    await h.treeItem(page, 'Slabs1').click();
    await page.keyboard.press('Delete');
    await page.getByRole('alertdialog', { name: 'Delete "Slabs1"?' }).getByRole('button', { name: 'Delete' }).click();
    await h.treeItem(page, 'Slabs1').waitFor({ state: 'detached' });
    assert.ok(!orderOnDisk(ids.planning).includes('Slabs1'));
  });

  test('dragging a group onto a sibling reorders the folder in the file', async () => {
    const groups = new Set(orderOnDisk(ids.planning));
    const before = (await h.shownBelow(page, 'Planning')).filter((name) => groups.has(name));
    const last = before[before.length - 1];
    await h.treeItem(page, last).locator('.row').dragTo(h.treeItem(page, before[0]).locator('.row'), { targetPosition: { x: 20, y: 2 } });
    const expected = [last, ...before.slice(0, -1)];
    await h.eventually(async () => assert.deepEqual((await h.shownBelow(page, 'Planning')).filter((name) => groups.has(name)), expected));
    assert.deepEqual(orderOnDisk(ids.planning), expected);
    await h.screenshot(page, 'tree-reordered');
  });

  test('move up and move down swap child groups of a group', async () => {
    await h.treeItem(page, 'Walls').click();
    await page.keyboard.press('ArrowRight');
    await h.treeItem(page, 'Windows').waitFor();
    const before = orderOnDisk(ids.walls);
    const lower = before[before.length - 1];
    await h.treeItem(page, lower).click();
    await page.getByRole('button', { name: 'Move up' }).click();
    await h.eventually(async () => assert.equal((await h.shownBelow(page, 'Walls'))[0], lower));
    assert.equal(orderOnDisk(ids.walls)[0], lower);
    await page.getByRole('button', { name: 'Move down' }).click();
    await h.eventually(async () => assert.equal((await h.shownBelow(page, 'Walls'))[0], before[0]));
    assert.deepEqual(orderOnDisk(ids.walls), before);
    assert.deepEqual(page.problems, []);
  });
});

describe('a level longer than one page', { skip }, () => {
  const fixture = h.useServer({
    setup: async ({ server, project }) => {
      const folder = (await server.send('Clx.Query.CreateCustomGroupFolder', { id: project.sample.rootFolder, label: 'Many' }))
        .body.id;
      const requests = Array.from({ length: 205 }, (_, index) => ({
        type: 'Clx.Query.CreateCustomGroup',
        request: { id: folder, label: `Group ${String(index).padStart(3, '0')}`, className: 'CustomGroupFolder', type: 'manualClx' },
      }));
      const answers = await server.sendAll(requests);
      assert.ok(answers.every((answer) => answer.status === 'success'));
    },
  });

  test('opens with its first page and shows the rest on asking', async () => {
    const { page } = fixture;
    await h.treeItem(page, 'Many').click();
    await page.keyboard.press('ArrowRight');
    const more = page.getByRole('button', { name: 'Show more (200 of 205)' });
    await more.waitFor();
    assert.equal((await h.shownBelow(page, 'Many')).length, 200);
    assert.equal(await h.treeItem(page, 'Many').locator('[role="treeitem"]').first().getAttribute('aria-setsize'), '205');
    await more.click();
    await h.eventually(async () => assert.equal((await h.shownBelow(page, 'Many')).length, 205));
    assert.equal(await page.getByRole('button', { name: /Show more/ }).count(), 0);
  });
});
