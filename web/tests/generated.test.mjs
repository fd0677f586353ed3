// Groups whose contents are computed: the property picker of a generated group
// draws its levels in the tree, the query editor's group collects what its
// count says, and a query group made from a query text lists what the text finds.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const skip = h.missingSetup() || false;

describe('generated and query groups', { skip }, () => {
  const fixture = h.useServer({
    setup: async ({ server, project }) => {
      await server.send('Clx.Query.CreateCustomGroup', {
        id: project.sample.rootFolder,
        label: 'Plans',
        className: 'CustomGroupFolder',
        type: 'manualClx',
      });
    },
  });
  let project;
  let page;
  before(() => ({ project, page } = fixture));

  // The labels of a rule set's top level, as the project file draws them.
  const topLevelOnDisk = (ruleset) => {
    const [answer] = h.runLookup(project, [{ type: 'Host.Nodes', request: { ruleset } }]);
    return answer.body.nodes.map((node) => node.label);
  };

  test('levels edited and not saved yet stay while a change saved by another process redraws the group', async () => {
    const [made] = h.runLookup(project, [
      { type: 'Clx.Query.CreateCustomGroup', request: { id: project.sample.rootFolder, label: 'Being edited', className: 'CustomGroupFolder', type: 'generatedClx' } },
    ]);
    assert.equal(made.status, 'success', JSON.stringify(made));
    await h.treeItem(page, 'Being edited').click();
    await page.getByRole('searchbox', { name: 'Find a property' }).fill('material part');
    await page.getByRole('button', { name: 'Add level' }).click();
    const levels = page.getByRole('list', { name: 'Levels' }).getByRole('listitem');
    await h.eventually(async () => assert.equal(await levels.count(), 1));
    await page.getByText('Not saved yet').waitFor();
    // Two changes saved elsewhere, each redrawing the chosen group's details.
    for (const label of ['Saved elsewhere 1', 'Saved elsewhere 2']) {
      h.runLookup(project, [{ type: 'Clx.Query.CreateCustomGroupFolder', request: { id: project.sample.rootFolder, label } }]);
      await h.treeItem(page, label).waitFor();
    }
    await h.eventually(async () => assert.equal(await page.locator('#details-title').textContent(), 'Being edited'));
    assert.equal(await levels.count(), 1);
    assert.match(await levels.first().textContent(), /Material/);
    assert.equal(await page.getByText('Not saved yet').count(), 1);
    // Saved, the draft is what is stored; another group's details start from its own.
    await page.getByRole('button', { name: 'Save levels' }).click();
    await h.eventually(() => {
      const [stored] = h.runLookup(project, [{ type: 'Clx.Query.GetGroupProperties', request: { id: made.body.id } }]);
      assert.deepEqual(stored.body.properties, [{ className: 'ConstructionPartInfo', name: 'Material' }]);
    });
    await h.eventually(async () => assert.equal(await page.getByText('Not saved yet').count(), 0));
    assert.deepEqual(page.problems, []);
  });

  test('levels picked, reordered and saved are stored in order and drawn in the tree', async () => {
    await page.getByRole('button', { name: 'New generated group' }).click();
    await page.getByRole('dialog', { name: 'New generated group' }).getByRole('textbox', { name: 'Name' }).fill('By level');
    await page.getByRole('button', { name: 'Create' }).click();
    const group = h.treeItem(page, 'By level');
    await group.click();
    // Typing narrows the property list to what matches every word.
    await page.getByRole('searchbox', { name: 'Find a property' }).fill('material part');
    await page.getByRole('button', { name: 'Add level' }).click();
    await page.getByRole('searchbox', { name: 'Find a property' }).fill('no such property');
    assert.equal(await page.getByRole('button', { name: 'Add level' }).isDisabled(), true);
    await page.getByRole('searchbox', { name: 'Find a property' }).fill('');
    const picker = page.getByRole('combobox', { name: 'Property to add as a level' });
    await picker.selectOption({ label: 'Building Level — Construction Part' });
    await page.getByRole('button', { name: 'Add level' }).click();
    await page.getByRole('button', { name: 'Move Level up' }).click();
    await h.screenshot(page, 'levels');
    await page.getByRole('button', { name: 'Save levels' }).click();

    await group.press('ArrowRight');
    const id = await h.instanceIdOf(group);
    // The save may still be on its way when the key is pressed.
    await h.eventually(() => {
      const [stored] = h.runLookup(project, [{ type: 'Clx.Query.GetGroupProperties', request: { id } }]);
      assert.deepEqual(stored.body.properties, [
        { className: 'ConstructionPartInfo', name: 'Level' },
        { className: 'ConstructionPartInfo', name: 'Material' },
      ]);
    });
    const levels = topLevelOnDisk(`GeneratedClx${id}`);
    assert.ok(levels.length > 1, JSON.stringify(levels));
    await h.eventually(async () => assert.deepEqual(await h.shownBelow(page, 'By level'), levels));
    assert.equal(await h.treeItem(page, levels[0]).getAttribute('aria-description'), 'grouped by Level');

    // The second level opens under the first.
    await h.treeItem(page, levels[0]).click();
    await page.keyboard.press('ArrowRight');
    await h.eventually(async () => assert.ok((await h.shownBelow(page, levels[0])).length > 0));
    await h.screenshot(page, 'generated-tree');
  });

  test('a query group collects exactly what its editor counted before saving, and again after an edit', async () => {
    await h.treeItem(page, 'Plans').click();
    await page.getByRole('button', { name: 'New query group' }).click();
    await page.getByRole('textbox', { name: 'Query group name' }).fill('Steel or timber');
    await page.getByRole('combobox', { name: 'Class of condition 1' }).selectOption({ label: 'Construction Part' });
    await page.getByRole('combobox', { name: 'Property of condition 1' }).selectOption({ label: 'Material' });
    await page.getByRole('textbox', { name: 'Value of condition 1' }).fill('Steel');
    const steelOnly = await (async () => {
      let shown = null;
      await h.eventually(async () => {
        shown = Number(((await page.locator('.count-live').textContent()).match(/finds (\d+)/) || [])[1]);
        assert.ok(shown > 0);
      });
      return shown;
    })();
    await page.getByRole('button', { name: 'Add condition' }).click();
    await page.getByRole('combobox', { name: 'Join of condition 2' }).selectOption('Or');
    await page.getByRole('combobox', { name: 'Class of condition 2' }).selectOption({ label: 'Construction Part' });
    await page.getByRole('combobox', { name: 'Property of condition 2' }).selectOption({ label: 'Material' });
    await page.getByRole('textbox', { name: 'Value of condition 2' }).fill('Timber');
    // The count shown before saving, once the page has counted the last edit.
    const liveCount = async () => {
      const output = page.locator('.count-live:not(.counting)');
      let text = '';
      await h.eventually(async () => {
        text = await output.textContent();
        assert.match(text, /finds \d+ elements?/);
      });
      return Number(text.match(/\d+/)[0]);
    };
    await h.eventually(async () => assert.notEqual(await liveCount(), steelOnly));
    const beforeSaving = await liveCount();
    await h.screenshot(page, 'query-editor');
    await page.getByRole('button', { name: 'Create query group' }).click();

    await h.treeItem(page, 'Plans').press('ArrowRight');
    const query = h.treeItem(page, 'Steel or timber');
    await query.click();
    const found = page.locator('.count-live');
    const shownCount = async () => Number((await found.textContent()).match(/\d+/)[0]);
    await h.eventually(async () => assert.match(await found.textContent(), /finds \d+ elements?/));
    const queryId = await h.instanceIdOf(query);
    const collected = () => {
      const [answer] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(queryId) } }]);
      return answer.body.data.length;
    };
    const steelOrTimber = collected();
    assert.ok(steelOrTimber > 0);
    assert.equal(beforeSaving, steelOrTimber);
    assert.equal(await shownCount(), steelOrTimber);

    await page.getByRole('textbox', { name: 'Value of condition 2' }).fill('Concrete');
    await h.eventually(async () => assert.notEqual(await liveCount(), steelOrTimber));
    const editedBeforeSaving = await liveCount();
    await page.getByRole('button', { name: 'Save query' }).click();
    await h.eventually(async () => assert.notEqual(collected(), steelOrTimber));
    assert.equal(collected(), editedBeforeSaving);
    await h.eventually(async () => assert.equal(await shownCount(), collected()));
    assert.deepEqual(page.problems, []);
  });

  test("a query group's name and rows edited and not saved yet stay while changes saved by another process redraw it", async () => {
    const materialIs = (value) => ({ QoClass: { QoClassName: 'ConstructionPartInfo' }, QoProperty: { QoPropertyName: 'Material' }, Operator: 'Equal', Value: value });
    const plans = h.treeItem(page, 'Plans');
    const [made] = h.runLookup(project, [
      { type: 'Clx.Query.AddAdvancedQuery', request: { id: await h.instanceIdOf(plans), displayLabel: 'Drafted', label: [{ queries: [materialIs('Steel')] }] } },
    ]);
    assert.equal(made.status, 'success', JSON.stringify(made));
    if ((await plans.getAttribute('aria-expanded')) !== 'true') await plans.locator(':scope > .row > .twisty').click();
    const drafted = h.treeItem(page, 'Drafted');
    await drafted.click();
    const draftedId = await h.instanceIdOf(drafted);
    const value = (n) => page.getByRole('textbox', { name: `Value of condition ${n}` });
    await h.eventually(async () => assert.equal(await value(1).inputValue(), 'Steel'));
    await page.getByRole('textbox', { name: 'Query group name' }).fill('Drafted here');
    await value(1).fill('Timber');
    await page.getByRole('button', { name: 'Add condition' }).click();
    await page.getByRole('combobox', { name: 'Join of condition 2' }).selectOption('Or');
    await page.getByRole('combobox', { name: 'Class of condition 2' }).selectOption({ label: 'Construction Part' });
    await page.getByRole('combobox', { name: 'Property of condition 2' }).selectOption({ label: 'Material' });
    await value(2).fill('Concrete');
    const typedInto = await value(2).elementHandle();
    for (const label of ['Drawn again 1', 'Drawn again 2']) {
      h.runLookup(project, [{ type: 'Clx.Query.CreateCustomGroupFolder', request: { id: project.sample.rootFolder, label } }]);
      await h.treeItem(page, label).waitFor();
    }
    await h.eventually(async () => assert.equal(await typedInto.evaluate((input) => input.isConnected), false, 'the details are drawn again'));
    await h.eventually(async () => assert.equal(await value(1).count(), 1));
    assert.equal(await page.getByRole('textbox', { name: 'Query group name' }).inputValue(), 'Drafted here');
    assert.equal(await value(1).inputValue(), 'Timber');
    assert.equal(await page.getByRole('combobox', { name: 'Join of condition 2' }).inputValue(), 'Or');
    assert.equal(await value(2).inputValue(), 'Concrete');
    await h.screenshot(page, 'query-draft-kept');
    // Saved, the draft is what is stored.
    await page.getByRole('button', { name: 'Save query' }).click();
    await h.eventually(() => {
      const [stored] = h.runLookup(project, [{ type: 'Clx.Query.GetGroupProperties', request: { id: draftedId } }]);
      const values = stored.body.properties.flatMap((entry) => entry.queries.map((query) => query.Value));
      assert.deepEqual(values, ['Timber', 'Concrete']);
    });
    await h.treeItem(page, 'Drafted here').waitFor();
    assert.deepEqual(page.problems, []);
  });

  test('a query group made from a name and a query text lists what its text finds, and its text is edited', async () => {
    const materialIs = (value) => ({
      QoClass: { QoClassName: 'ConstructionPartInfo' },
      QoProperty: { QoPropertyName: 'Material' },
      Operator: 'Equal',
      Value: value,
    });
    const plans = h.treeItem(page, 'Plans');
    const plansId = await h.instanceIdOf(plans);
    // What a query group with that one condition collects, counted on another path than drawing it.
    const counted = async (value) => {
      const answer = await fixture.server.send('Host.CountQuery', { id: plansId, query: [{ queries: [materialIs(value)] }] });
      assert.equal(answer.status, 'success', JSON.stringify(answer));
      return answer.body.count;
    };
    const [timber, steel] = [await counted('Timber'), await counted('Steel')];
    assert.ok(timber > 0 && steel > 0 && timber !== steel);

    await plans.locator(':scope > .row').click();
    await page.getByRole('button', { name: 'New text query group' }).click();
    await page.getByRole('textbox', { name: 'Query group name' }).fill('Timber by text');
    const text = JSON.stringify(materialIs('Timber'));
    await page.getByRole('textbox', { name: 'Query text' }).fill(text);
    await page.getByRole('button', { name: 'Create query group' }).click();
    const made = h.treeItem(page, 'Timber by text');
    await made.waitFor();
    await made.click();
    const listed = page.getByRole('grid', { name: 'Elements of Timber by text' }).locator('tbody tr');
    await h.eventually(async () => assert.equal(await listed.count(), timber));
    assert.equal(await page.getByRole('textbox', { name: 'Query text' }).inputValue(), text);
    const madeId = await h.instanceIdOf(made);
    const onDisk = () => {
      const [answer] = h.runLookup(project, [{ type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(madeId) } }]);
      return answer.body.data.length;
    };
    assert.equal(onDisk(), timber);
    await h.screenshot(page, 'text-query-group');

    // A text typed and not saved yet stays while changes saved elsewhere redraw the group.
    await page.getByRole('textbox', { name: 'Query text' }).fill(JSON.stringify(materialIs('Steel')));
    const typedInto = await page.getByRole('textbox', { name: 'Query text' }).elementHandle();
    for (const label of ['Saved meanwhile 1', 'Saved meanwhile 2']) {
      h.runLookup(project, [{ type: 'Clx.Query.CreateCustomGroupFolder', request: { id: project.sample.rootFolder, label } }]);
      await h.treeItem(page, label).waitFor();
    }
    await h.eventually(async () => assert.equal(await typedInto.evaluate((box) => box.isConnected), false, 'the details are drawn again'));
    await h.eventually(async () => assert.equal(await listed.count(), timber));
    assert.equal(await page.getByRole('textbox', { name: 'Query text' }).inputValue(), JSON.stringify(materialIs('Steel')));
    await page.getByRole('button', { name: 'Save query' }).click();
    await h.eventually(async () => assert.equal(onDisk(), steel));
    await h.eventually(async () => assert.equal(await listed.count(), steel));

    // A text naming a class the project lacks is refused with the library's reason and changes nothing.
    const unknown = { ...materialIs('Steel'), QoClass: { QoClassName: 'NoSuchClass' } };
    await page.getByRole('textbox', { name: 'Query text' }).fill(JSON.stringify(unknown));
    const alert = page.getByRole('alert').filter({ hasText: 'Saving the query of "Timber by text" was refused.' });
    // The save before may still redraw the details, and a redraw can take the
    // button away under the click; the typed text stays, so click again.
    await h.eventually(async () => {
      if ((await alert.count()) === 0) await page.getByRole('button', { name: 'Save query' }).click();
      await alert.first().waitFor({ timeout: 2000 });
    });
    assert.match(await alert.first().locator('.reason').textContent(), /NoSuchClass/);
    assert.equal(await page.getByRole('textbox', { name: 'Query text' }).inputValue(), JSON.stringify(unknown));
    assert.equal(onDisk(), steel);
    assert.deepEqual(page.problems, []);
  });
});
