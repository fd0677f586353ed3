// The page at the window sizes people use, from a wide screen down to a phone:
// every pane stays inside the window and the chosen group's details inside
// their pane, so nothing has to be reached by scrolling sideways.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || h.missingSampleIfc() || false;

const sizes = [
  { width: 1400, height: 900 },
  { width: 1024, height: 700 },
  { width: 800, height: 600 },
  { width: 390, height: 800 },
];

// Resizes the window through `sizes` with `name` chosen and its details drawn:
// every pane inside the window, the details inside their pane, each table fitting
// its pane at the default size. `check(layout, at, size)` adds what a project needs.
async function checkLayout(page, name, drawn, check = () => {}) {
  await page.setViewportSize(sizes[0]);
  await h.treeItem(page, name).click();
  await drawn();
  for (const size of sizes) {
    const at = `${name} ${size.width}x${size.height}`;
    await page.setViewportSize(size);
    const layout = await page.evaluate(() => ({
      window: window.innerWidth,
      page: document.documentElement.scrollWidth,
      details: [document.querySelector('.details-pane')].map((pane) => ({
        content: pane.scrollWidth,
        box: pane.clientWidth,
        // Where the pane's inside ends, and where each table in it ends.
        inside: pane.getBoundingClientRect().left + pane.clientLeft + pane.clientWidth,
        tables: [...pane.querySelectorAll('table')].map((table) => {
          const box = table.closest('.table-scroll');
          const boxRect = box && box.getBoundingClientRect();
          return {
            right: table.getBoundingClientRect().right,
            box: box && { right: boxRect.right, height: boxRect.height, scrolls: box.scrollWidth > box.clientWidth && getComputedStyle(box).overflowX === 'auto' },
          };
        }),
      }))[0],
      panes: [...document.querySelectorAll('.layout > .pane')].map((pane) => {
        const box = pane.getBoundingClientRect();
        return { name: pane.getAttribute('aria-label') || pane.className, left: box.left, right: box.right, width: box.width, height: box.height };
      }),
    }));
    await h.screenshot(page, `layout-${name.toLowerCase().replace(/\W+/g, '-')}-${size.width}x${size.height}`);
    assert.ok(layout.page <= layout.window, `${at}: the page is ${layout.page}px wide in a ${layout.window}px window`);
    assert.equal(layout.panes.length, 4, at);
    assert.ok(layout.details.content <= layout.details.box, `${at}: the details are ${layout.details.content}px wide in a ${layout.details.box}px pane`);
    // A table's last columns, scrolled out of sight, are as good as missing: a
    // table fits its pane, or (narrower than the default window) it scrolls
    // sideways in a box of its own no taller than the window, whose scroll bar
    // shows beside its rows.
    for (const table of layout.details.tables) {
      const where = `${at}: a table ends at ${table.right}px, the pane at ${layout.details.inside}px`;
      if (table.right <= layout.details.inside + 0.5) continue;
      assert.ok(size !== sizes[0], where);
      assert.ok(table.box && table.box.scrolls && table.box.right <= layout.details.inside + 0.5, `${where}, ${JSON.stringify(table.box)}`);
      assert.ok(table.box.height <= size.height, `${where}: its box is ${table.box.height}px high`);
    }
    for (const pane of layout.panes) {
      assert.ok(pane.left >= 0 && pane.right <= layout.window, `${at}: ${pane.name} spans ${pane.left}-${pane.right}px`);
      // A pane squeezed to a sliver fits too, but cannot be used.
      assert.ok(pane.width >= Math.min(240, layout.window - 40), `${at}: ${pane.name} is ${pane.width}px wide`);
    }
    check(layout, at, size);
  }
}

// A fresh page on `server` whose model pane's height is noted at every frame
// from the first; `route(route)` may answer a request itself (then it answers true).
async function openNotingThePane(browser, server, route) {
  const context = await browser.newContext({ viewport: sizes[0] });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.paneHeights = [];
    const note = () => {
      const pane = document.getElementById('model');
      if (pane) window.paneHeights.push(pane.getBoundingClientRect().height);
      requestAnimationFrame(note);
    };
    requestAnimationFrame(note);
  });
  await page.route('**/api/**', async (answer) => (await route(answer)) || answer.continue());
  await page.goto(server.url);
  return { page, close: () => context.close() };
}
const asks = (route, type) => (route.request().postData() || '').includes(`"${type}"`);
const failWith500 = (route) => route.fulfill({ status: 500, body: '' }).then(() => true);
const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('the layout', { skip }, () => {
  const fixture = h.useServer({
    project: () => h.sampleIfcProject(['--storeys', '1', '--bays', '1', '1']),
    // A generated group's details offer the project's properties, whose names
    // are long; a manual group's list every column of its elements.
    setup: async ({ server, project }) => {
      await server.send('Clx.Query.CreateCustomGroup', {
        id: project.imported.rootFolder,
        label: 'By storey',
        className: 'CustomGroupFolder',
        type: 'generatedClx',
      });
      const made = await server.send('Clx.Query.CreateCustomGroup', {
        id: project.imported.rootFolder,
        label: 'Parts',
        className: 'CustomGroupFolder',
        type: 'manualClx',
      });
      const { elements } = (await server.send('Host.Elements', { properties: true })).body;
      const parts = elements.filter((element) => element.class === 'ConstructionPart' && element.properties && element.properties.Material);
      await server.send('Host.Display', { ids: parts.slice(0, 8).map((element) => element.id) });
      const added = await server.send('Clx.Query.AddDisplayedElements', { id: made.body.id });
      assert.equal(added.status, 'success', JSON.stringify(added));
    },
  });
  let page;
  before(() => ({ page } = fixture));

  // Each chosen group with what shows that its details are drawn.
  const chosen = [
    { name: 'By storey', drawn: () => page.getByRole('combobox', { name: 'Property to add as a level' }).waitFor() },
    { name: 'Parts', drawn: () => page.getByRole('grid', { name: 'Elements of Parts' }).locator('tbody tr').first().waitFor() },
  ];

  for (const group of chosen) {
    test(`every pane fits the width of the window, and the details of "${group.name}" fit their pane`, async () => {
      await h.modelReady(page);
      await checkLayout(page, group.name, group.drawn);
    });
  }
});

// A model that cannot be shown gets the one-line pane of a project without
// one, with the reason; when the index is refused, from the first frame. A
// model that can takes its room without waiting for the tree.
describe('the model pane of a project with a model', { skip }, () => {
  const fixture = h.useServer({ project: () => h.sampleIfcProject(['--storeys', '1', '--bays', '1', '1']), pages: 0 });
  const failures = [
    {
      name: 'the model index refused',
      route: (route) => asks(route, 'Host.ModelIndex') && failWith500(route),
      oneLineThroughout: true,
    },
    {
      name: 'the model file unreadable',
      route: (route) => new URL(route.request().url()).pathname === '/api/model' && failWith500(route),
      oneLineThroughout: false,
    },
  ];
  test('takes the model\'s room as soon as the index answers, while the tree is still being read', async () => {
    let treeAnswered = false;
    const { page, close } = await openNotingThePane(fixture.browser, fixture.server, async (route) => {
      if (!asks(route, 'Host.Nodes')) return false;
      await later(1500);
      await route.continue();
      treeAnswered = true;
      return true;
    });
    try {
      await page.locator('#model canvas').waitFor();
      assert.equal(treeAnswered, false, 'the model pane waited for the tree');
      assert.ok((await page.locator('#model').boundingBox()).height > 400);
      await h.modelReady(page);
    } finally {
      await close();
    }
  });

  for (const failure of failures) {
    test(`${failure.name}: the model pane is one line saying so`, async () => {
      const { page, close } = await openNotingThePane(fixture.browser, fixture.server, failure.route);
      try {
        await page.getByRole('status').filter({ hasText: 'The model cannot be shown' }).waitFor();
        const model = await page.locator('#model').boundingBox();
        await h.screenshot(page, `layout-model-failed-${failure.name.replace(/\W+/g, '-')}`);
        assert.ok(model.height < 80, `the model pane is ${model.height}px high for one line`);
        assert.equal(await page.getByRole('toolbar', { name: 'Camera' }).isVisible(), false);
        assert.equal(await page.locator('#model canvas').isVisible(), false);
        const tallest = Math.max(...(await page.evaluate(() => window.paneHeights)));
        if (failure.oneLineThroughout) assert.ok(tallest < 80, `the model pane was ${tallest}px high before it said why`);
      } finally {
        await close();
      }
    });
  }
});

// A project without a model: the model pane is one line of text, and its room
// goes to the details, whose element table then fits at the default size.
describe('the layout of a project without a model', { skip: h.missingSetup() || false }, () => {
  const fixture = h.useServer({
    setup: async ({ server, project }) => {
      const plans = await server.send('Clx.Query.CreateCustomGroup', {
        id: project.sample.rootFolder,
        label: 'Plans',
        className: 'CustomGroupFolder',
        type: 'manualClx',
      });
      const timber = { QoClass: { QoClassName: 'ConstructionPartInfo' }, QoProperty: { QoPropertyName: 'Material' }, Operator: 'Equal', Value: 'Timber' };
      const made = await server.send('Clx.Query.AddElementsByQuery', { id: plans.body.id, displayLabel: 'Timber by text', label: JSON.stringify(timber) });
      assert.equal(made.status, 'success', JSON.stringify(made));
    },
  });

  test('the model pane is one line from the first frame, also while the host has not said there is no model', async () => {
    const { page, close } = await openNotingThePane(fixture.browser, fixture.server, async (route) => {
      if (asks(route, 'Host.ModelIndex')) await later(1000);
      return false;
    });
    try {
      await page.getByRole('status').filter({ hasText: 'Looking for the model' }).waitFor();
      await h.screenshot(page, 'layout-no-model-looking');
      await page.getByRole('status').filter({ hasText: 'This project has no model.' }).waitFor();
      const heights = await page.evaluate(() => window.paneHeights);
      assert.ok(heights.length > 0);
      assert.ok(Math.max(...heights) < 80, `the model pane was ${Math.max(...heights)}px high before the host answered`);
    } finally {
      await close();
    }
  });

  test('the model pane is one line and the details of a query group fit their pane', async () => {
    const { page } = fixture;
    assert.equal((await h.modelReady(page)).hasModel, false);
    await h.treeItem(page, 'Plans').locator(':scope > .row').dblclick();
    await h.treeItem(page, 'Timber by text').waitFor();
    const drawn = () => page.getByRole('grid', { name: 'Elements of Timber by text' }).locator('tbody tr').first().waitFor();
    await checkLayout(page, 'Timber by text', drawn, (layout, at) => {
      const model = layout.panes.find((pane) => pane.name === 'Model');
      assert.ok(model.height < 80, `${at}: the model pane is ${model.height}px high for one line`);
    });
    assert.equal(await page.getByRole('toolbar', { name: 'Camera' }).isVisible(), false);
    assert.equal(await page.getByRole('status').filter({ hasText: 'This project has no model.' }).isVisible(), true);
  });
});
