// Nothing fails silently: a change the project cannot take is shown with the
// action and the reason the server gave, and the page says when its token is
// not accepted.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || false;

describe('refusals', { skip }, () => {
  const fixture = h.useServer({
    serverOptions: { extra: ['--readonly'] },
    pages: 0,
    prepare: (project) =>
      h.runLookup(project, [
        {
          type: 'Clx.Query.CreateCustomGroup',
          request: { id: project.sample.rootFolder, label: 'Walls', className: 'CustomGroupFolder', type: 'manualClx' },
        },
      ]),
  });
  let project;
  let server;
  let browser;
  before(() => ({ project, server, browser } = fixture));

  test('a rename the read-only project refuses is shown with its reason and changes nothing', async () => {
    const page = await h.openPage(browser, server);
    await h.treeItem(page, 'Walls').click();
    await page.keyboard.press('F2');
    await page.getByRole('textbox', { name: 'New name for Walls' }).fill('Walls north');
    await page.keyboard.press('Enter');
    const alert = page.getByRole('alert').filter({ hasText: 'Renaming "Walls" was refused.' });
    await alert.waitFor();
    const reason = (await alert.locator('.reason').textContent()).trim();
    // The reason is the server's: its answer to the same request says the same.
    const id = await h.instanceIdOf(h.treeItem(page, 'Walls'));
    const answer = await server.send('Clx.Query.RenameCustomGroup', { id, label: 'Walls north' });
    assert.equal(answer.status, 'error');
    assert.ok(Array.isArray(answer.log) && answer.log.length > 0, JSON.stringify(answer));
    for (const line of answer.log) {
      const text = line.slice(line.lastIndexOf('] - ') + 4);
      assert.ok(reason.includes(text), `"${reason}" lacks "${text}"`);
    }
    await h.screenshot(page, 'refusal');
    assert.equal(await h.treeItem(page, 'Walls').count(), 1);
    const [groups] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroups' }]);
    assert.deepEqual(groups.body.data.map((entry) => entry.Name), ['Walls']);
  });

  test('a slow answer shows the busy mark, then the progress bar, and both go when it comes', async () => {
    const page = await h.openPage(browser, server);
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/api/messages', async (route) => {
      await held;
      await route.continue();
    });
    await h.treeItem(page, 'Walls').click();
    const busy = page.locator('#busy');
    await busy.waitFor({ state: 'visible' });
    assert.equal(await page.locator('body').getAttribute('aria-busy'), 'true');
    await page.locator('#progress').waitFor({ state: 'visible' });
    assert.match(await page.locator('#progress-label').textContent(), /…$/);
    await h.screenshot(page, 'busy');
    release();
    await busy.waitFor({ state: 'hidden' });
    await page.locator('#progress').waitFor({ state: 'hidden' });
    assert.equal(await page.locator('body').getAttribute('aria-busy'), 'false');
    await page.unroute('**/api/messages');
  });

  test('a page whose token the server does not know says so instead of drawing nothing', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.origin}/?token=not-the-token`);
    const alert = page.getByRole('alert').filter({ hasText: 'Opening the project was refused.' });
    await alert.waitFor();
    assert.match(await alert.textContent(), /access token/);
    assert.equal(await page.locator('.tree .empty').textContent(), 'The tree could not be read.');
    await h.screenshot(page, 'bad-token');
    await context.close();
  });
});
