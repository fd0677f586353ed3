// Two people on one project: what one page changes appears in another without
// reloading, and so does what another process saves to the project file.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || false;

describe('live updates', { skip }, () => {
  const fixture = h.useServer({
    pages: 2,
    setup: async ({ server, project }) => {
      const folder = await server.send('Clx.Query.CreateCustomGroupFolder', { id: project.sample.rootFolder, label: 'Shared work' });
      await server.send('Clx.Query.CreateCustomGroup', { id: folder.body.id, label: 'Roof', className: 'CustomGroupFolder', type: 'manualClx' });
    },
  });
  let project;
  let first;
  let second;
  before(() => {
    ({ project } = fixture);
    [first, second] = fixture.pages;
  });

  test('a group made and renamed in one page appears in the other, which was not reloaded', async () => {
    let reloads = 0;
    second.on('load', () => (reloads += 1));
    await h.treeItem(second, 'Shared work').click();
    await second.keyboard.press('ArrowRight');
    await h.treeItem(second, 'Roof').waitFor();

    await h.treeItem(first, 'Shared work').click();
    await first.getByRole('button', { name: 'New group', exact: true }).click();
    await first.getByRole('dialog', { name: 'New group' }).getByRole('textbox', { name: 'Name' }).fill('Facade');
    await first.getByRole('button', { name: 'Create' }).click();
    await h.treeItem(second, 'Facade').waitFor();
    // Drawing the change anew leaves the keyboard where it was.
    assert.equal(await second.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Shared work');

    await h.treeItem(first, 'Shared work').press('ArrowRight');
    await h.treeItem(first, 'Facade').click();
    await first.keyboard.press('F2');
    await first.getByRole('textbox', { name: 'New name for Facade' }).fill('Facade north');
    await first.keyboard.press('Enter');
    await h.treeItem(second, 'Facade north').waitFor();
    // What the second page had open stays open.
    assert.equal(await h.treeItem(second, 'Shared work').getAttribute('aria-expanded'), 'true');
    assert.equal(reloads, 0);
    await h.screenshot(second, 'second-page');
  });

  test("another process's saved change appears in both pages", async () => {
    const [folder] = h.runLookup(project, [
      { type: 'Clx.Query.CreateCustomGroupFolder', request: { id: project.sample.rootFolder, label: 'From the office' } },
    ]);
    assert.equal(folder.status, 'success');
    await h.treeItem(first, 'From the office').waitFor();
    await h.treeItem(second, 'From the office').waitFor();
    assert.deepEqual(first.problems, []);
    assert.deepEqual(second.problems, []);
  });
});
