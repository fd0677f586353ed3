// The tree's toolbar: new folders and groups (asking their names first), a new
// query group in the editor (by conditions or as a query text), and the actions
// on the chosen item.
import { askName, confirmAction } from './dialogs.js';
import { el, replaceChildren } from './dom.js';
import { isGroup } from './model.js';
import { propertyCatalogue } from './levels.js';
import { QueryEditor } from './query.js';
import { drawTextQueryEditor } from './textQuery.js';

export class Toolbar {
  constructor({ api, actions, messages, details, selection, chosen }) {
    this.api = api;
    this.actions = actions;
    this.messages = messages;
    this.details = details;
    this.selection = selection;
    this.chosen = chosen;
  }

  wire(tree, byId) {
    const needs = (test, run) => () => {
      const node = this.chosen();
      if (!test(node)) {
        this.messages.refusal('Choose a folder or group first.', 'That action works on the chosen item of the tree.');
        return;
      }
      run(node);
    };
    const folderOrGroup = (node) => node && (node.kind === 'folder' || isGroup(node));
    byId('new-folder').addEventListener('click', () => this.newFolder());
    byId('new-group').addEventListener('click', () => this.newGroup('manualClx'));
    byId('new-generated').addEventListener('click', () => this.newGroup('generatedClx'));
    byId('new-query').addEventListener('click', () => this.newQueryGroup());
    byId('new-text-query').addEventListener('click', () => this.newTextQueryGroup());
    byId('rename').addEventListener('click', needs(folderOrGroup, (node) => tree.startRename(node)));
    byId('delete').addEventListener('click', needs(folderOrGroup, (node) => this.remove(node)));
    byId('copy').addEventListener('click', needs(folderOrGroup, (node) => this.actions.copy(node)));
    byId('move-up').addEventListener('click', needs(isGroup, (node) => this.actions.move(node, true)));
    byId('move-down').addEventListener('click', needs(isGroup, (node) => this.actions.move(node, false)));
    byId('show-selection').addEventListener('click', () => {
      const node = this.chosen();
      this.selection.showInTree(isGroup(node) ? node : this.actions.anyGroup());
    });
  }

  async newFolder() {
    const name = await askName('New folder');
    if (name !== null) await this.actions.createFolder(this.chosen(), name);
  }

  async newGroup(type) {
    const name = await askName(type === 'generatedClx' ? 'New generated group' : 'New group');
    if (name !== null) await this.actions.createGroup(this.chosen(), name, type);
  }

  // The manual group a new query group goes in: the chosen one, or null (said why).
  queryGroupPlace() {
    const parent = this.chosen();
    if (parent && parent.kind === 'manual') return parent;
    this.messages.refusal('A query group needs a place.', 'Choose the manual group it goes in first.');
    return null;
  }

  async newQueryGroup() {
    const parent = this.queryGroupPlace();
    if (!parent) return;
    const properties = await propertyCatalogue(this.api);
    const panel = el('div', { id: 'query' });
    replaceChildren(this.details.container, el('h2', {}, `New query group in "${parent.label}"`), panel);
    new QueryEditor(panel, properties, {
      name: 'New query',
      rows: [],
      saveLabel: 'Create query group',
      save: (name, query) => this.actions.addQuery(parent, name, query),
      count: (query) => this.actions.countQuery(parent, query),
    });
  }

  newTextQueryGroup() {
    const parent = this.queryGroupPlace();
    if (!parent) return;
    const panel = el('div', { id: 'query' });
    replaceChildren(this.details.container, el('h2', {}, `New text query group in "${parent.label}"`), panel);
    drawTextQueryEditor(panel, {
      name: 'New query',
      text: '',
      saveLabel: 'Create query group',
      save: (name, text) => this.actions.addTextQuery(parent, name, text),
    });
  }

  // Asks first, saying what goes with the folder or group.
  async remove(node) {
    if (!node || (node.kind !== 'folder' && !isGroup(node))) return;
    const scope = await this.actions.deletionScope(node);
    const goes = [];
    if (scope.groups) goes.push(`${scope.groups} group${scope.groups === 1 ? '' : 's'} in it`);
    if (scope.elements) {
      goes.push(`its ${scope.elements} element link${scope.elements === 1 ? '' : 's'} (the elements stay in the project)`);
    }
    const detail = goes.length ? `This also deletes ${goes.join(' and ')}.` : 'Nothing else goes with it.';
    if (await confirmAction(`Delete "${node.label}"?`, detail, 'Delete')) await this.actions.remove(node);
  }
}
