// The right-hand panel: what the chosen folder or group is, and what can be
// done with it — adding elements, its batches, its levels or its query, and
// the elements it collects.
import { el, replaceChildren } from './dom.js';
import { readBatches, renderBatches } from './batches.js';
import { LevelPicker, propertyCatalogue, propertyChoices } from './levels.js';
import { QueryEditor, rowsFromQuery } from './query.js';
import { drawTextQueryEditor } from './textQuery.js';
import { describe } from './tree.js';
import { isGroup } from './model.js';

export class Details {
  constructor(container, api, actions, elementList, messages) {
    this.container = container;
    this.api = api;
    this.actions = actions;
    this.elementList = elementList;
    this.messages = messages;
    this.node = null;
    this.drawing = 0;
    // Whether adds go in as a hidden batch: the person's choice, kept while the
    // panel is drawn again and from one group to the next, as the chosen elements are.
    this.asBatch = true;
  }

  async show(node) {
    // Drawn again for the same group (a change saved here or elsewhere): what was
    // edited and not saved yet (levels, a query's name and its text or rows) stays as it is.
    const editor = this.editor;
    if (editor) this.draft = editor.unsaved() ? { path: editor.path, content: editor.content() } : null;
    if (this.draft && (!node || this.draft.path !== node.path)) this.draft = null;
    const draft = this.draft ? this.draft.content : null;
    this.editor = null;
    this.node = node;
    const drawing = ++this.drawing;
    const stale = () => drawing !== this.drawing;
    if (!node) {
      replaceChildren(this.container, el('p', { class: 'hint' }, 'Choose a folder or group in the tree.'));
      return;
    }
    const sections = [el('h2', { id: 'details-title' }, node.label || '(no name)'), el('p', { class: 'kind' }, this.summary(node))];
    if (node.kind === 'manual') sections.push(...this.manualSections(node));
    else if (node.kind === 'generated') sections.push(el('section', { 'aria-label': 'Levels' }, el('h3', {}, 'Levels'), el('div', { id: 'levels' })));
    else if (node.kind === 'query') sections.push(el('section', { 'aria-label': 'Query' }, el('h3', {}, 'Query'), el('div', { id: 'query' })));
    if (isGroup(node) && node.kind !== 'generated') {
      sections.push(
        el(
          'section',
          { 'aria-label': 'Elements' },
          el('h3', {}, 'Elements'),
          node.kind === 'manual'
            ? el(
                'button',
                { type: 'button', class: 'remove-chosen', onclick: () => this.removeChosen(node) },
                'Remove chosen from group',
              )
            : null,
          el('div', { id: 'element-list' }, el('p', { class: 'hint' }, 'Reading…')),
        ),
      );
    }
    replaceChildren(this.container, sections);
    try {
      if (node.kind === 'manual') await this.fillBatches(node, stale);
      if (node.kind === 'generated') await this.fillLevels(node, stale, draft);
      if (node.kind === 'query') await this.fillQuery(node, stale, draft);
      if (stale()) return;
      const list = this.container.querySelector('#element-list');
      if (list) await this.elementList.render(list, node);
    } catch (error) {
      if (!stale()) this.messages.refusal(`Reading "${node.label}" was refused.`, error.reason || String(error));
    }
  }

  // Takes the chosen elements out of the group; members of a hidden batch go
  // with their batch instead.
  async removeChosen(node) {
    const ids = [...this.elementList.selected];
    if (ids.length === 0) {
      this.messages.refusal('Nothing to remove.', 'Choose elements in the list first (click, Shift, Ctrl).');
      return;
    }
    await this.actions.removeElements(node, ids);
  }

  summary(node) {
    const parts = [describe(node)];
    if (node.info) parts.push(`priority ${node.info.priority}`);
    return parts.join(' · ');
  }

  manualSections(node) {
    const hidden = el('input', {
      type: 'checkbox',
      id: 'as-batch',
      checked: this.asBatch,
      onchange: () => {
        this.asBatch = hidden.checked;
      },
    });
    return [
      el(
        'section',
        { 'aria-label': 'Add elements' },
        el('h3', {}, 'Add elements'),
        el(
          'div',
          { class: 'inline' },
          el('button', { type: 'button', onclick: () => this.actions.addSelection(node, hidden.checked) }, 'Add selection'),
          el('button', { type: 'button', onclick: () => this.actions.addVisible(node, hidden.checked) }, 'Add visible'),
          el('button', { type: 'button', onclick: () => this.actions.addDisplayed(node, hidden.checked) }, 'Add displayed'),
        ),
        el('label', { class: 'check' }, hidden, ' as a hidden batch that can be taken back'),
      ),
      el('section', { 'aria-label': 'Batches' }, el('h3', {}, 'Batches'), el('div', { id: 'batches' })),
    ];
  }

  async fillBatches(node, stale) {
    const batches = await readBatches(this.api, node);
    if (stale()) return;
    renderBatches(this.container.querySelector('#batches'), batches, (batch) => this.actions.takeBack(node, batch));
  }

  async fillLevels(node, stale, draft) {
    const [properties, current] = await Promise.all([
      propertyCatalogue(this.api),
      this.api.send('Clx.Query.GetGroupProperties', { id: node.id }, 'Reading levels'),
    ]);
    if (stale()) return;
    const levels = Array.isArray(current.properties) ? current.properties : [];
    this.editor = new LevelPicker(
      this.container.querySelector('#levels'),
      propertyChoices(properties),
      levels,
      (chosen) => this.actions.setLevels(node, chosen),
      draft,
    );
    this.editor.path = node.path;
  }

  // A plain query group is edited as its text, an advanced one as rows.
  async fillQuery(node, stale, draft) {
    const kind = await this.api.send('Host.QueryText', { id: node.id }, 'Reading the query');
    if (stale()) return;
    if (kind.plain) return this.fillTextQuery(node, kind.text, draft);
    const [properties, current] = await Promise.all([
      propertyCatalogue(this.api),
      this.api.send('Clx.Query.GetGroupProperties', { id: node.id }, 'Reading the query'),
    ]);
    if (stale()) return;
    const editor = new QueryEditor(this.container.querySelector('#query'), properties, {
      name: node.label,
      rows: rowsFromQuery(current.properties),
      saveLabel: 'Save query',
      save: (name, query) => this.actions.editQuery(node, name, query),
      count: node.parent && node.parent.id ? (query) => this.actions.countQuery(node.parent, query) : null,
      draft,
    });
    if (!editor.counter && node.info && node.info.count !== null) {
      editor.showCount(`finds ${node.info.count} element${node.info.count === 1 ? '' : 's'}`);
    }
    this.editor = editor;
    this.editor.path = node.path;
  }

  fillTextQuery(node, text, draft) {
    this.editor = drawTextQueryEditor(this.container.querySelector('#query'), {
      name: node.label,
      text,
      saveLabel: 'Save query',
      save: (name, text) => this.actions.editTextQuery(node, name, text),
      draft,
    });
    this.editor.path = node.path;
  }
}
