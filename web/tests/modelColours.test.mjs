// The group tree colouring the 3D view, on the FZK house with one more element
// that has no geometry: a chosen group's members (and its child groups')
// highlighted, isolating it and "Add visible" adding exactly them, colouring by
// a generated group with its legend, and the elements the view cannot draw.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './harness.mjs';

const house = h.sharedModel('AC20-FZK-Haus.ifc');
const skip = h.missingSetup() || (house ? false : 'the FZK house of the shared data is not on this machine');
const ascending = (ids) => [...ids].sort((a, b) => a - b);

// The house with a proxy on the ground floor that has no shape at all.
const Shapeless = { globalId: '1NoGeometryProxy000001', name: 'Probe ohne Koerper' };
function houseWithAShapelessElement() {
  const dir = mkdtempSync(join(tmpdir(), 'clustrel-web-model-'));
  const path = join(dir, 'house.ifc');
  const text = readFileSync(house, 'latin1');
  const end = text.lastIndexOf('ENDSEC;');
  const storey = /#(\d+)=IFCBUILDINGSTOREY\('[^']*',#\d+,'Erdgeschoss'/.exec(text)[1];
  const added =
    `#900001=IFCBUILDINGELEMENTPROXY('${Shapeless.globalId}',#12,'${Shapeless.name}',$,$,$,$,$,$);\n` +
    `#900002=IFCRELCONTAINEDINSPATIALSTRUCTURE('1NoGeometryRel00000001',#12,$,$,(#900001),#${storey});\n`;
  writeFileSync(path, text.slice(0, end) + added + text.slice(end), 'latin1');
  try {
    return { ...h.importProject(path), removeModel: () => rmSync(dir, { recursive: true, force: true }) };
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
}

describe('colouring the 3D view from the group tree', { skip }, () => {
  const fixture = h.useServer({ project: houseWithAShapelessElement });
  let project;
  let server;
  let page;
  let elements;
  before(async () => {
    ({ project, server, page } = fixture);
    await page.evaluate(() => window.clustrel.ready);
    elements = (await server.send('Host.Elements', { properties: true })).body.elements;
  });

  const ofClass = (ifcClass) => elements.filter((element) => element.properties && element.properties.IfcClass === ifcClass).map((element) => element.id);
  const drawn = () => page.evaluate(() => document.getElementById('model').view.ids());
  const membersOnDisk = (id) => {
    const [answer] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(id) } }]);
    return ascending(answer.body.data.map((entry) => Number(entry.ObjectId)));
  };
  const hostSelection = async () => (await server.send('Host.Selection')).body.ids;
  // A manual group in the root folder, or in another group.
  const makeGroup = async (parent, label, className = 'CustomGroupFolder') => {
    const answer = await server.send('Clx.Query.CreateCustomGroup', { id: parent, label, className, type: 'manualClx' });
    assert.equal(answer.status, 'success', JSON.stringify(answer));
    return answer.body.id;
  };
  const fill = async (group, ids) => {
    await server.send('Host.Display', { ids });
    const answer = await server.send('Clx.Query.AddDisplayedElements', { id: group });
    assert.equal(answer.status, 'success', JSON.stringify(answer));
  };
  // A generated group in the root folder with levels of those part properties, in order.
  const makeGenerated = async (label, levels) => {
    const made = await server.send('Clx.Query.CreateCustomGroup', { id: project.imported.rootFolder, label, className: 'CustomGroupFolder', type: 'generatedClx' });
    assert.equal(made.status, 'success', JSON.stringify(made));
    const properties = levels.map((name) => ({ className: 'ConstructionPartInfo', name }));
    const answer = await server.send('Clx.Query.SetGroupProperties', { id: made.body.id, properties });
    assert.equal(answer.status, 'success', JSON.stringify(answer));
    return made.body.id;
  };
  const highlighted = async () => ascending(await page.evaluate(() => window.clustrel.highlighted()));
  const chooseRow = (name) => h.treeItem(page, name).locator(':scope > .row').click();
  // The rule sets the page asks whole trees of ("Host.Nodes" without "parent") until stop().
  const watchWholeTrees = () => {
    const asked = [];
    const note = (request) => {
      if (!request.url().endsWith('/api/messages')) return;
      const body = JSON.parse(request.postData());
      for (const one of Array.isArray(body) ? body : [body]) {
        if (one.type === 'Host.Nodes' && !('parent' in one.request)) asked.push(one.request.ruleset);
      }
    };
    page.on('request', note);
    return {
      stop: () => {
        page.off('request', note);
        return asked;
      },
    };
  };

  test('choosing a group highlights exactly its members and its child groups\' members; an assembly by its parts', async () => {
    const doors = ofClass('IfcDoor');
    const windows = ofClass('IfcWindow');
    assert.ok(doors.length > 0 && windows.length > 0);
    const openings = await makeGroup(project.imported.rootFolder, 'Openings');
    await fill(openings, doors);
    await fill(await makeGroup(openings, 'Windows', 'CustomGroup'), windows);
    // Adding a selected wall adds the storey it stands on, an assembly.
    const wall = ofClass('IfcWallStandardCase')[0];
    const storey = elements.find((element) => element.id === wall).parentId;
    const floor = await makeGroup(project.imported.rootFolder, 'Ground floor');
    await server.send('Host.Select', { ids: [wall] });
    await server.send('Clx.Query.AddSelectedElements', { id: floor });
    assert.deepEqual(membersOnDisk(floor), [storey]);
    const onStorey = elements.filter((element) => element.parentId === storey).map((element) => element.id);
    const drawnIds = new Set(await drawn());

    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Openings').isVisible()));
    await chooseRow('Openings');
    await h.eventually(async () => assert.deepEqual(await highlighted(), ascending([...doors, ...windows])));
    await h.treeItem(page, 'Openings').press('ArrowRight');
    await chooseRow('Windows');
    await h.eventually(async () => assert.deepEqual(await highlighted(), ascending(windows)));
    await chooseRow('Ground floor');
    const storeyParts = ascending(onStorey.filter((id) => drawnIds.has(id)));
    assert.ok(storeyParts.length > 1);
    await h.eventually(async () => assert.deepEqual(await highlighted(), storeyParts));
    await h.screenshot(page, 'model-group-highlighted');
    // Back to the model's own colours.
    await page.getByRole('button', { name: 'Clear colours' }).click();
    assert.deepEqual(await highlighted(), []);
    assert.deepEqual(page.problems, []);
  });

  test('isolating a group and "Add visible" adds exactly its members; a whole assembly is added as itself', async () => {
    const windows = ofClass('IfcWindow');
    const seen = await makeGroup(project.imported.rootFolder, 'Seen');
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Seen').isVisible()));
    const visible = async () => ascending(await page.evaluate(() => window.clustrel.visible()));
    const addVisibleTo = async (name) => {
      await chooseRow(name);
      await page.getByRole('checkbox', { name: /hidden batch/ }).uncheck();
      await page.getByRole('button', { name: 'Add visible' }).click();
    };

    await chooseRow('Windows');
    await h.eventually(async () => assert.deepEqual(await highlighted(), ascending(windows)));
    await page.getByRole('button', { name: 'Isolate' }).click();
    await h.eventually(async () => assert.deepEqual(await visible(), ascending(windows)));
    await addVisibleTo('Seen');
    await h.eventually(() => assert.deepEqual(membersOnDisk(seen), ascending(windows)));

    const floor = Number(await h.instanceIdOf(h.treeItem(page, 'Ground floor')));
    const storey = membersOnDisk(floor);
    await chooseRow('Ground floor');
    await h.eventually(async () => assert.ok((await highlighted()).length > 1));
    await page.getByRole('button', { name: 'Isolate' }).click();
    const storeyCopy = await makeGroup(project.imported.rootFolder, 'Storey seen');
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Storey seen').isVisible()));
    await addVisibleTo('Storey seen');
    await h.eventually(() => assert.deepEqual(membersOnDisk(storeyCopy), storey));

    await page.getByRole('button', { name: 'Show all' }).click();
    assert.deepEqual(await visible(), ascending(await drawn()));
    assert.deepEqual(page.problems, []);
  });

  test('colouring by a generated group answers its top level with the counts the host draws; a legend entry selects them', async () => {
    const group = await makeGenerated('By class', ['IfcClass']);
    const [tree] = h.runLookup(project, [{ type: 'Host.Nodes', request: { ruleset: `GeneratedClx${group}` } }]);
    const below = (node) => {
      const ids = new Set();
      const walk = (each) => {
        if (each.key && each.key.instanceId !== undefined) ids.add(Number(each.key.instanceId));
        for (const child of each.children || []) walk(child);
      };
      walk(node);
      return ids;
    };
    const expected = tree.body.nodes.map((node) => ({ value: node.label, count: below(node).size }));
    assert.ok(expected.length > 3, JSON.stringify(expected));

    // The legend needs the elements below each value, not the nodes below them.
    const wholeTrees = watchWholeTrees();
    const legend = await page.evaluate((id) => window.clustrel.colourBy(id), group);
    assert.deepEqual(wholeTrees.stop(), []);
    assert.deepEqual(legend.map(({ value, count }) => ({ value, count })), expected);
    assert.equal(new Set(legend.map((entry) => entry.colour)).size, legend.length, 'each value its own colour');
    const drawnIds = new Set(await drawn());
    const colouredIds = ascending(tree.body.nodes.flatMap((node) => [...below(node)]).filter((id) => drawnIds.has(id)));
    assert.deepEqual(await highlighted(), ascending(new Set(colouredIds)));

    // Chosen in the tree, the group shows its legend; an entry selects its elements.
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'By class').isVisible()));
    await chooseRow('By class');
    const entries = page.getByRole('list', { name: 'Legend' }).getByRole('button');
    await h.eventually(async () => assert.equal(await entries.count(), expected.length));
    await page.evaluate(() => window.clustrel.select([]));
    await page.getByRole('button', { name: 'Fit all' }).click();
    await h.screenshot(page, 'model-coloured-by-class');
    const walls = tree.body.nodes.findIndex((node) => node.label === 'IfcWallStandardCase');
    assert.ok(walls >= 0, JSON.stringify(expected));
    await entries.nth(walls).click();
    await h.eventually(async () => assert.deepEqual(await hostSelection(), ascending(below(tree.body.nodes[walls]))));
    assert.deepEqual(page.problems, []);
  });

  test('a colouring a script asks for stands when the tree\'s chosen group is drawn again meanwhile', async () => {
    const group = await makeGenerated('By class for a script', ['IfcClass']);
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Windows').isVisible()));
    await chooseRow('Windows');
    await h.eventually(async () => assert.deepEqual(await highlighted(), ascending(ofClass('IfcWindow'))));
    // The script's levels come late; a change saved meanwhile reloads the tree, which redraws the chosen group.
    const levels = (route) => route.request().postData().includes(`GeneratedClx${group}`);
    await page.route('**/api/messages', async (route) => {
      if (levels(route)) await new Promise((resolve) => setTimeout(resolve, 1500));
      await route.continue();
    });
    const legend = page.evaluate((id) => window.clustrel.colourBy(id), group);
    await server.send('Clx.Query.CreateCustomGroupFolder', { id: project.imported.rootFolder, label: 'Saved meanwhile' });
    await h.treeItem(page, 'Saved meanwhile').waitFor();
    const answered = await legend;
    await page.unroute('**/api/messages');
    assert.ok(Array.isArray(answered) && answered.length > 3, JSON.stringify(answered));
    assert.ok((await highlighted()).length > ofClass('IfcWindow').length, 'the script\'s colouring is shown, not the chosen group\'s');
    assert.deepEqual(page.problems, []);
  });

  test('choosing a value inside a generated tree colours exactly its elements, at the first level and below it', async () => {
    await makeGenerated('By class and storey', ['IfcClass', 'Storey']);
    const drawnIds = new Set(await drawn());
    const windows = ofClass('IfcWindow');
    const storeyOf = (id) => elements.find((element) => element.id === id).properties.Storey;
    const groundWindows = windows.filter((id) => storeyOf(id) === 'Erdgeschoss');
    // The second level's value recurs below other classes: only the windows of the ground floor count.
    const groundWalls = ofClass('IfcWallStandardCase').filter((id) => storeyOf(id) === 'Erdgeschoss');
    assert.ok(groundWindows.length > 0 && groundWindows.length < windows.length && groundWalls.length > 0);

    await h.eventually(async () => assert.ok(await h.treeItem(page, 'By class and storey').isVisible()));
    await chooseRow('By class and storey');
    await page.getByRole('list', { name: 'Legend' }).waitFor();
    await h.treeItem(page, 'By class and storey').press('ArrowRight');
    const windowValue = h.treeItem(page, 'By class and storey').getByRole('treeitem', { name: 'IfcWindow', exact: true });
    await h.eventually(async () => assert.ok(await windowValue.isVisible()));
    // A value asks for its own part of the tree, never the whole tree (megabytes on a large model).
    const wholeTrees = watchWholeTrees();
    await windowValue.locator(':scope > .row').click();
    await h.eventually(async () => assert.deepEqual(await highlighted(), ascending(windows.filter((id) => drawnIds.has(id)))));
    await windowValue.press('ArrowRight');
    const groundValue = windowValue.getByRole('treeitem', { name: 'Erdgeschoss', exact: true });
    await h.eventually(async () => assert.ok(await groundValue.isVisible()));
    await groundValue.locator(':scope > .row').click();
    await h.eventually(async () => assert.deepEqual(await highlighted(), ascending(groundWindows.filter((id) => drawnIds.has(id)))));
    assert.deepEqual(wholeTrees.stop(), []);
    await page.getByRole('button', { name: 'Fit all' }).click();
    await h.screenshot(page, 'model-level-value-highlighted');
    // The rest is ghosted, as for a chosen group: isolating keeps only the value's elements.
    await page.getByRole('button', { name: 'Isolate' }).click();
    await h.eventually(async () => assert.deepEqual(ascending(await page.evaluate(() => window.clustrel.visible())), ascending(groundWindows.filter((id) => drawnIds.has(id)))));
    await page.getByRole('button', { name: 'Show all' }).click();
    await page.getByRole('button', { name: 'Clear colours' }).click();
    assert.deepEqual(page.problems, []);
  });

  test('what another process changes or deletes of the chosen group shows in the view: new members coloured, a deleted group\'s colours and isolation gone', async () => {
    const doors = ofClass('IfcDoor');
    const windows = ofClass('IfcWindow');
    const drawnIds = new Set(await drawn());
    const drawnOf = (ids) => ascending(ids.filter((id) => drawnIds.has(id)));
    const legend = page.getByRole('list', { name: 'Legend' });
    const caption = page.locator('.view-caption');
    const elsewhere = (requests) => {
      for (const answer of h.runLookup(project, requests)) assert.equal(answer.status, 'success', JSON.stringify(answer));
    };
    const group = await makeGroup(project.imported.rootFolder, 'Changed elsewhere');
    await fill(group, doors);
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Changed elsewhere').isVisible()));
    await chooseRow('Changed elsewhere');
    await h.eventually(async () => assert.deepEqual(await highlighted(), drawnOf(doors)));

    // Members taken out and others put in by another process.
    elsewhere([
      { type: 'Clx.Query.DeleteElements', request: { id: group, elements: doors.slice(1) } },
      { type: 'Host.Display', request: { ids: windows } },
      { type: 'Clx.Query.AddDisplayedElements', request: { id: group } },
    ]);
    await h.eventually(async () => assert.deepEqual(await highlighted(), drawnOf([doors[0], ...windows])));
    await page.getByRole('button', { name: 'Isolate' }).click();
    const visible = async () => ascending(await page.evaluate(() => window.clustrel.visible()));
    assert.deepEqual(await visible(), drawnOf([doors[0], ...windows]));

    // The group deleted by another process: the tree, the details and the view
    // forget it, and what was isolated of it shows among everything again.
    elsewhere([{ type: 'Clx.Query.DeleteCustomGroup', request: { id: group } }]);
    await h.eventually(async () => assert.equal(await h.treeItem(page, 'Changed elsewhere').count(), 0));
    await h.eventually(async () => assert.deepEqual(await highlighted(), []));
    assert.deepEqual(await visible(), ascending(drawnIds));
    assert.equal(await caption.textContent(), '');
    await page.getByText('Choose a folder or group in the tree.').waitFor();

    // A generated group with its legend, deleted by another process.
    const generated = await makeGenerated('Generated elsewhere', ['IfcClass']);
    await h.eventually(async () => assert.ok(await h.treeItem(page, 'Generated elsewhere').isVisible()));
    await chooseRow('Generated elsewhere');
    await h.eventually(async () => assert.ok(await legend.isVisible()));
    assert.ok((await highlighted()).length > 0);
    elsewhere([{ type: 'Clx.Query.DeleteCustomGroup', request: { id: generated } }]);
    await h.eventually(async () => assert.equal(await h.treeItem(page, 'Generated elsewhere').count(), 0));
    await h.eventually(async () => assert.deepEqual(await highlighted(), []));
    assert.equal(await legend.isVisible(), false);
    assert.equal(await caption.textContent(), '');
    await h.screenshot(page, 'model-group-deleted-elsewhere');
    assert.deepEqual(page.problems, []);
  });

  // A group of the doors, chosen, with helpers to change it as another process.
  const followedGroup = async (label) => {
    const doors = ofClass('IfcDoor');
    const windows = ofClass('IfcWindow');
    const all = ascending(await drawn());
    const drawnSet = new Set(all);
    const elsewhere = (requests) => {
      for (const answer of h.runLookup(project, requests)) assert.equal(answer.status, 'success', JSON.stringify(answer));
    };
    const group = await makeGroup(project.imported.rootFolder, label);
    await fill(group, doors);
    await h.eventually(async () => assert.ok(await h.treeItem(page, label).isVisible()));
    await chooseRow(label);
    const drawnOf = (ids) => ascending(ids.filter((id) => drawnSet.has(id)));
    await h.eventually(async () => assert.deepEqual(await highlighted(), drawnOf(doors)));
    return {
      doors,
      windows,
      drawnOf,
      without: (ids) => all.filter((id) => !ids.includes(id)),
      all,
      addWindows: () =>
        elsewhere([
          { type: 'Host.Display', request: { ids: windows } },
          { type: 'Clx.Query.AddDisplayedElements', request: { id: group } },
        ]),
      deleteGroup: () => elsewhere([{ type: 'Clx.Query.DeleteCustomGroup', request: { id: group } }]),
    };
  };
  const visible = async () => ascending(await page.evaluate(() => window.clustrel.visible()));

  test('an isolated group follows its members: a batch added elsewhere shows, and taken back here goes', async () => {
    const { doors, windows, drawnOf, addWindows } = await followedGroup('Isolated and followed');
    await page.getByRole('button', { name: 'Isolate' }).click();
    assert.deepEqual(await visible(), drawnOf(doors));
    addWindows();
    await h.eventually(async () => assert.deepEqual(await visible(), drawnOf([...doors, ...windows])));
    await h.screenshot(page, 'model-isolated-group-grew');
    // The latest batch is listed first: the windows.
    await page.getByRole('table', { name: 'Batches' }).getByRole('button', { name: /Take back/ }).first().click();
    await h.eventually(async () => assert.deepEqual(await visible(), drawnOf(doors)));
    await page.getByRole('button', { name: 'Show all' }).click();
    assert.deepEqual(page.problems, []);
  });

  test('a hidden group follows its members changed elsewhere, and its elements come back once it is deleted', async () => {
    const { doors, windows, drawnOf, without, all, addWindows, deleteGroup } = await followedGroup('Hidden and followed');
    await page.getByRole('button', { name: 'Hide' }).click();
    assert.deepEqual(await visible(), without(drawnOf(doors)));
    addWindows();
    await h.eventually(async () => assert.deepEqual(await visible(), without(drawnOf([...doors, ...windows]))));
    await h.screenshot(page, 'model-hidden-group-grew');
    deleteGroup();
    await h.eventually(async () => assert.equal(await h.treeItem(page, 'Hidden and followed').count(), 0));
    await h.eventually(async () => assert.deepEqual(await visible(), all));
    await h.screenshot(page, 'model-hidden-group-deleted');
    assert.deepEqual(page.problems, []);
  });

  test('an element without geometry is listed beside the view and selected from there', async () => {
    const shapeless = elements.find((element) => element.globalId === Shapeless.globalId);
    assert.ok(shapeless, 'the import kept the shapeless proxy');
    const ready = await page.evaluate(() => window.clustrel.ready);
    assert.deepEqual(ready.withoutGeometry, [shapeless.id]);
    assert.ok(!(await drawn()).includes(shapeless.id));
    const summary = page.getByText('1 element without geometry');
    await summary.click();
    const listed = page.getByRole('list', { name: 'Elements without geometry' }).getByRole('button');
    assert.deepEqual(await listed.allTextContents(), [`${Shapeless.name} (#${shapeless.id})`]);
    await listed.first().click();
    await h.eventually(async () => assert.deepEqual(await hostSelection(), [shapeless.id]));
    assert.deepEqual(page.problems, []);
  });
});
