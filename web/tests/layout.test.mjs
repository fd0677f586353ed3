// The page at the window sizes people use, from a wide screen down to a phone:
// every pane stays inside the window and the chosen group's details inside
// their pane, so nothing has to be reached by scrolling sideways.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || h.missingSampleIfc() || false;

describe('the layout', { skip }, () => {
  const fixture = h.useServer({
    project: () => h.sampleIfcProject(['--storeys', '1', '--bays', '1', '1']),
    // A generated group's details offer the project's properties, whose names are long.
    setup: ({ server, project }) =>
      server.send('Clx.Query.CreateCustomGroup', {
        id: project.imported.rootFolder,
        label: 'By storey',
        className: 'CustomGroupFolder',
        type: 'generatedClx',
      }),
  });
  let page;
  before(() => ({ page } = fixture));

  const sizes = [
    { width: 1400, height: 900 },
    { width: 1024, height: 700 },
    { width: 800, height: 600 },
    { width: 390, height: 800 },
  ];

  test('every pane fits the width of the window, and the details fit their pane', async () => {
    await h.modelReady(page);
    await h.treeItem(page, 'By storey').click();
    await page.getByRole('combobox', { name: 'Property to add as a level' }).waitFor();
    for (const size of sizes) {
      const at = `${size.width}x${size.height}`;
      await page.setViewportSize(size);
      const layout = await page.evaluate(() => ({
        window: window.innerWidth,
        page: document.documentElement.scrollWidth,
        details: [document.querySelector('.details-pane')].map((pane) => ({ content: pane.scrollWidth, box: pane.clientWidth }))[0],
        panes: [...document.querySelectorAll('.layout > .pane')].map((pane) => {
          const box = pane.getBoundingClientRect();
          return { name: pane.getAttribute('aria-label') || pane.className, left: box.left, right: box.right, width: box.width };
        }),
      }));
      await h.screenshot(page, `layout-${at}`);
      assert.ok(layout.page <= layout.window, `${at}: the page is ${layout.page}px wide in a ${layout.window}px window`);
      assert.equal(layout.panes.length, 4, at);
      assert.ok(layout.details.content <= layout.details.box, `${at}: the details are ${layout.details.content}px wide in a ${layout.details.box}px pane`);
      for (const pane of layout.panes) {
        assert.ok(pane.left >= 0 && pane.right <= layout.window, `${at}: ${pane.name} spans ${pane.left}-${pane.right}px`);
        // A pane squeezed to a sliver fits too, but cannot be used.
        assert.ok(pane.width >= Math.min(240, layout.window - 40), `${at}: ${pane.name} is ${pane.width}px wide`);
      }
    }
  });
});
