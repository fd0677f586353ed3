// Sharing through the page: alice makes a shared group, exports her project
// group into it and shares it; bob, on his own project with the same item
// store, sees it as hers and copies it into his project.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import * as h from './harness.mjs';

const skip = h.missingSetup() || false;

describe('sharing', { skip }, () => {
  let alice;
  let bob;
  let aliceServer;
  let bobServer;
  let browser;

  before(async () => {
    alice = h.makeProject();
    bob = h.makeProject();
    const store = join(alice.dir, 'store');
    aliceServer = await h.startServer(alice, { store });
    bobServer = await h.startServer(bob, { user: 'bob', store });
    await aliceServer.send('Host.Select', { ids: [alice.sample.assemblies[0].parts[0]] });
    const walls = await aliceServer.send('Clx.Query.CreateCustomGroup', {
      id: alice.sample.rootFolder,
      label: 'Walls',
      className: 'CustomGroupFolder',
      type: 'manualClx',
    });
    await aliceServer.send('Clx.Query.AddSelectedElements', { id: walls.body.id });
    browser = await h.openBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    for (const server of [aliceServer, bobServer]) if (server) await server.stop();
    for (const project of [alice, bob]) if (project) project.remove();
  });

  test("an exported, shared group of alice's is copied into bob's project", async () => {
    const page = await h.openPage(browser, aliceServer);
    const shared = page.getByRole('table', { name: 'Shared items' });
    await page.getByRole('button', { name: 'New shared group' }).click();
    await page.getByRole('dialog', { name: 'New shared group' }).getByRole('textbox', { name: 'Name' }).fill('Walls for everyone');
    await page.getByRole('button', { name: 'Create' }).click();
    const row = shared.getByRole('row').filter({ hasText: 'Walls for everyone' });
    await row.waitFor();
    assert.match(await row.textContent(), /me.*private/);

    await h.treeItem(page, 'Walls').click();
    await row.getByRole('button', { name: 'Export group here' }).click();
    await row.getByRole('button', { name: 'Share' }).click();
    await h.eventually(async () => assert.match(await row.textContent(), /shared/));
    assert.doesNotMatch(await row.textContent(), /private/);
    await h.screenshot(page, 'sharing');

    const bobPage = await h.openPage(browser, bobServer);
    const theirs = bobPage.getByRole('table', { name: 'Shared items' }).getByRole('row').filter({ hasText: 'Walls for everyone' });
    await theirs.waitFor();
    assert.match(await theirs.textContent(), /alice/);
    // Only the owner may rename, share or delete.
    assert.equal(await theirs.getByRole('button', { name: 'Delete' }).count(), 0);
    await theirs.getByRole('button', { name: 'Copy into project' }).click();
    await h.treeItem(bobPage, 'Walls for everyone').waitFor();
    const [groups] = h.runLookup(bob, [{ type: 'Clx.Query.GetCustomGroups' }]);
    const copy = groups.body.data.find((entry) => entry.Name === 'Walls for everyone');
    assert.ok(copy, JSON.stringify(groups.body));
    const [members] = h.runLookup(bob, [{ type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: copy.ObjectId } }]);
    assert.equal(members.body.data.length, 1);
    assert.deepEqual(page.problems, []);
    assert.deepEqual(bobPage.problems, []);
  });
});
