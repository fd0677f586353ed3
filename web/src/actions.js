// Every change a person makes, as library requests. Each one shows its refusal
// with the library's reason and reloads the tree when it went through.
import { Refusal } from './api.js';
import { isGroup } from './model.js';

export class Actions {
  // reveal(parent, id): opens the parent and chooses the new folder or group.
  constructor(api, model, messages, reload, reveal) {
    this.api = api;
    this.model = model;
    this.messages = messages;
    this.reload = reload;
    this.reveal = reveal;
    // What the page's 3D view shows, as "Host.Display" takes it; null without a model.
    this.scene = () => null;
  }

  async create(what, parent, run) {
    const body = await this.change(what, run);
    if (body && body.id !== undefined) await this.reveal(parent, body.id);
    else if (body) await this.reveal(parent, null);
    return body;
  }

  // Runs one change; its answer's body (true when it has none) once the tree
  // is reloaded, or false with the reason shown when it was refused.
  async change(what, run) {
    try {
      const result = await run();
      await this.reload();
      return result === undefined || result === null ? true : result;
    } catch (error) {
      this.refused(what, error);
      return false;
    }
  }

  refused(what, error) {
    const reason = error instanceof Refusal ? error.reason : String(error && error.message ? error.message : error);
    this.messages.refusal(`${what} was refused.`, reason);
  }

  // The folder a new folder goes in: the chosen folder or the one around it, else the root folder.
  enclosingFolder(node) {
    for (let at = node; at && at.kind !== 'root'; at = at.parent) if (at.kind === 'folder') return at;
    return null;
  }

  folderFor(node) {
    const folder = this.enclosingFolder(node);
    return folder ? folder.id : this.model.rootFolderId;
  }

  createFolder(node, label) {
    const parent = node && node.kind === 'folder' ? node.id : this.folderFor(node);
    const parentNode = node && node.kind === 'folder' ? node : this.enclosingFolder(node);
    return this.create(`Creating folder "${label}"`, parentNode, () =>
      this.api.send('Clx.Query.CreateCustomGroupFolder', { id: parent, label }),
    );
  }

  // A new group in the chosen folder or manual group (the root folder when none is chosen).
  createGroup(node, label, type) {
    let parent = { id: this.model.rootFolderId, className: 'CustomGroupFolder' };
    if (node && node.kind === 'folder') parent = { id: node.id, className: 'CustomGroupFolder' };
    else if (node && node.kind === 'manual') parent = { id: node.id, className: 'CustomGroup' };
    const parentNode = node && (node.kind === 'folder' || node.kind === 'manual') ? node : null;
    return this.create(`Creating group "${label}"`, parentNode, () =>
      this.api.send('Clx.Query.CreateCustomGroup', { id: parent.id, label, className: parent.className, type }),
    );
  }

  rename(node, label) {
    const type = node.kind === 'folder' ? 'Clx.Query.RenameCustomGroupFolder' : 'Clx.Query.RenameCustomGroup';
    return this.change(`Renaming "${node.label}"`, () => this.api.send(type, { id: node.id, label }));
  }

  remove(node) {
    const type = node.kind === 'folder' ? 'Clx.Query.DeleteCustomGroupFolder' : 'Clx.Query.DeleteCustomGroup';
    return this.change(`Deleting "${node.label}"`, () => this.api.send(type, { id: node.id }));
  }

  copy(node) {
    const type = node.kind === 'folder' ? 'Clx.Query.MakeCustomGroupFolderCopy' : 'Clx.Query.MakeCustomGroupCopy';
    return this.change(`Copying "${node.label}"`, () => this.api.send(type, { id: node.id }));
  }

  // What goes with a folder or group when it is deleted, for the question asked first.
  async deletionScope(node) {
    try {
      if (node.kind === 'folder') {
        const body = await this.api.send('Clx.Query.GetCustomGroups', { ObjectId: node.id });
        return { groups: body.data.length, elements: null };
      }
      const [below, elements] = await this.api.sendAll([
        { type: 'Clx.Query.GetCustomGroupFolders', request: { ObjectId: node.id } },
        { type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(node.id) } },
      ]);
      return {
        groups: below.status === 'success' ? below.body.data.length : null,
        elements: elements.status === 'success' ? elements.body.data.length : null,
      };
    } catch {
      return { groups: null, elements: null };
    }
  }

  anyGroup() {
    for (const node of this.model.nodes()) if (isGroup(node)) return node;
    return null;
  }

  // Sibling groups in the order shown (larger priority first).
  siblingGroups(node) {
    return (node.parent.children || []).filter((sibling) => isGroup(sibling) && sibling.info);
  }

  // Move up / move down: the library swaps neighbours under a group; groups
  // placed in a folder are reordered by writing the whole list.
  move(node, up) {
    if (node.parent && isGroup(node.parent)) {
      return this.change(`Moving "${node.label}" ${up ? 'up' : 'down'}`, () =>
        this.api.send('Clx.Query.ReorderCustomGroup', { id: node.id, direction: up ? 'up' : 'down' }),
      );
    }
    const order = this.siblingGroups(node);
    const index = order.indexOf(node);
    const target = up ? index - 1 : index + 1;
    if (index < 0 || target < 0 || target >= order.length) return Promise.resolve(true);
    order.splice(index, 1);
    order.splice(target, 0, node);
    return this.writeOrder(node, order, `Moving "${node.label}" ${up ? 'up' : 'down'}`);
  }

  // Drag and drop: `node` goes just before or after `target`.
  reorder(node, target, before) {
    const order = this.siblingGroups(node).filter((sibling) => sibling !== node);
    const at = order.indexOf(target);
    if (at < 0) return Promise.resolve(false);
    order.splice(before ? at : at + 1, 0, node);
    return this.writeOrder(node, order, `Moving "${node.label}"`);
  }

  // The siblings' own priorities, handed out again in the new order, so the
  // numbers stay clear of the batches that share them.
  writeOrder(anchor, order, what) {
    const numbers = order.map((group) => group.info.priority).sort((a, b) => b - a);
    const elements = order.map((group, index) => ({ id: group.id, priority: numbers[index] }));
    for (let i = 1; i < elements.length; i++) {
      if (elements[i].priority >= elements[i - 1].priority) elements[i].priority = elements[i - 1].priority - 1;
    }
    return this.change(what, () => this.api.send('Clx.Query.SetCustomGroupListOrder', { id: anchor.id, elements }));
  }

  addSelection(group, hidden) {
    return this.change(`Adding the selection to "${group.label}"`, () =>
      this.api.send('Clx.Query.AddSelectedElements', hidden ? { id: group.id, createHiddenFolder: true } : { id: group.id }),
    );
  }

  // With a model drawn, what the view shows becomes the host's scene and is
  // added as the displayed elements (nothing is added when the host refuses
  // the scene); without one, the host's own viewport decides.
  addVisible(group, hidden) {
    const scene = this.scene();
    if (!scene) {
      return this.change(`Adding the visible elements to "${group.label}"`, () =>
        this.api.send('Clx.Query.AddVisibleElements', { id: group.id }),
      );
    }
    return this.change(`Adding the visible elements to "${group.label}"`, async () => {
      await this.api.send('Host.Display', scene, 'Handing over what the view shows');
      return this.api.send(
        'Clx.Query.AddDisplayedElements',
        hidden ? { id: group.id, createHiddenFolder: true } : { id: group.id },
        'Adding the visible elements',
      );
    });
  }

  addDisplayed(group, hidden) {
    return this.change(`Adding the displayed elements to "${group.label}"`, () =>
      this.api.send(
        'Clx.Query.AddDisplayedElements',
        hidden ? { id: group.id, createHiddenFolder: true } : { id: group.id },
      ),
    );
  }

  takeBack(group, batch) {
    return this.change(`Taking back batch ${batch.priority} of "${group.label}"`, () =>
      this.api.send(
        'Clx.Query.DeleteElementsByPriority',
        batch.hidden
          ? { id: group.id, priority: batch.priority, deleteContainer: true }
          : { id: group.id, priority: batch.priority },
      ),
    );
  }

  removeElements(group, ids) {
    return this.change(`Removing ${ids.length} element(s) from "${group.label}"`, () =>
      this.api.send('Clx.Query.DeleteElements', { id: group.id, elements: ids }),
    );
  }

  setLevels(group, properties) {
    return this.change(`Saving the levels of "${group.label}"`, () =>
      this.api.send('Clx.Query.SetGroupProperties', { id: group.id, properties }),
    );
  }

  addQuery(group, displayLabel, query) {
    return this.create(`Adding query group "${displayLabel}"`, group, () =>
      this.api.send('Clx.Query.AddAdvancedQuery', { id: group.id, displayLabel, label: query }),
    );
  }

  // What a query group with this query in the group would collect; nothing is saved.
  async countQuery(group, query) {
    const body = await this.api.send('Host.CountQuery', { id: group.id, query }, 'Counting');
    return body.count;
  }

  // A plain query group: the query is the text as typed.
  addTextQuery(group, displayLabel, text) {
    return this.create(`Adding query group "${displayLabel}"`, group, () =>
      this.api.send('Clx.Query.AddElementsByQuery', { id: group.id, displayLabel, label: text }),
    );
  }

  editTextQuery(group, displayLabel, text) {
    return this.change(`Saving the query of "${group.label}"`, () =>
      this.api.send('Clx.Query.EditQuery', { id: group.id, displayLabel, label: text }),
    );
  }

  editQuery(group, displayLabel, query) {
    return this.change(`Saving the query of "${group.label}"`, () =>
      this.api.send('Clx.Query.EditAdvancedQuery', { id: group.id, displayLabel, label: query }),
    );
  }
}
