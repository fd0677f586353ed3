// Shared items: the header list the library sends after every sharing request,
// drawn as folders and groups with their owner, shared flag and times.
import { el, replaceChildren } from './dom.js';
import { askName, confirmAction } from './dialogs.js';
import { Refusal } from './api.js';

export class SharingPanel {
  constructor(container, api, messages, currentGroup, reload) {
    this.container = container;
    this.api = api;
    this.messages = messages;
    this.currentGroup = currentGroup;
    this.reload = reload;
    this.headers = [];
    this.chosen = null;
    this.available = true;
  }

  // The headers come in the notification every sharing request sends.
  takeNotification(notification) {
    if (notification.notification !== 'Clx.SharingQuery.ReturnShareableItemHeaders') return;
    const body = notification.body || {};
    if (Array.isArray(body.data)) this.headers = body.data;
    if (body.active !== undefined) this.chosen = Number(body.active);
    this.draw();
  }

  async refresh() {
    try {
      const body = await this.api.send('Clx.SharingQuery.GetShareableItemHeaders', {}, 'Reading shared items');
      if (body && Array.isArray(body.data)) this.headers = body.data;
      this.available = true;
    } catch (error) {
      this.available = false;
      this.reason = error instanceof Refusal ? error.reason : String(error);
    }
    this.draw();
  }

  async run(what, type, request, { reloadTree = false } = {}) {
    try {
      await this.api.send(type, request, what);
      if (reloadTree) await this.reload();
      return true;
    } catch (error) {
      this.messages.refusal(`${what} was refused.`, error instanceof Refusal ? error.reason : String(error));
      return false;
    }
  }

  chosenHeader() {
    return this.headers.find((header) => header.ObjectId === this.chosen && header.FromWexbus) || null;
  }

  async createItem(category) {
    const name = await askName(category === 'Folder' ? 'New shared folder' : 'New shared group');
    if (name === null) return;
    const parent = this.chosenHeader();
    const parentId = parent && parent.Category === 'Folder' ? parent.ObjectId : 0;
    const type = category === 'Folder' ? 'Clx.SharingQuery.CreateShareableFolder' : 'Clx.SharingQuery.CreateShareableGroup';
    await this.run(`Creating shared ${category.toLowerCase()} "${name}"`, type, { Name: name, ParentId: parentId });
  }

  async rename(header) {
    const name = await askName(`Rename "${header.Name}"`, header.Name);
    if (name === null) return;
    await this.run(`Renaming "${header.Name}"`, 'Clx.SharingQuery.RenameShareableItem', {
      ObjectId: header.ObjectId,
      FromWexbus: true,
      Name: name,
    });
  }

  async share(header) {
    await this.run(
      `${header.IsShared ? 'Unsharing' : 'Sharing'} "${header.Name}"`,
      'Clx.SharingQuery.ShareShareableItem',
      { ObjectId: header.ObjectId, FromWexbus: true },
    );
  }

  async copy(header) {
    await this.run(
      `Copying "${header.Name}" into the project`,
      'Clx.SharingQuery.CopyShareableItem',
      { ObjectId: header.ObjectId, FromWexbus: true },
      { reloadTree: true },
    );
  }

  async remove(header) {
    const ok = await confirmAction(
      `Delete "${header.Name}"?`,
      header.Category === 'Folder'
        ? 'The shared folder and every item in it are deleted for everyone.'
        : 'The shared group is deleted for everyone; copies in projects go at their next reload.',
      'Delete',
    );
    if (!ok) return;
    await this.run(`Deleting "${header.Name}"`, 'Clx.SharingQuery.DeleteShareableItem', {
      ObjectId: header.ObjectId,
      FromWexbus: true,
    });
  }

  async exportInto(header) {
    const group = this.currentGroup();
    if (!group) {
      this.messages.refusal('Nothing to export.', 'Choose a group in the tree first.');
      return;
    }
    await this.run(`Exporting "${group.label}" into "${header.Name}"`, 'Clx.SharingQuery.ExportBimDataToCacheDbDataFile', {
      id: group.id,
      ObjectId: header.ObjectId,
      DataId: header.DataId,
      FromWexbus: true,
    });
  }

  draw() {
    if (!this.available) {
      replaceChildren(this.container, el('p', { class: 'hint' }, `Sharing is not available: ${this.reason}`));
      return;
    }
    const stored = this.headers.filter((header) => header.FromWexbus);
    const children = new Map();
    for (const header of stored) {
      const parent = stored.some((other) => other.ObjectId === header.ParentId) ? header.ParentId : 0;
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(header);
    }
    const list = (parent, level) =>
      (children.get(parent) || []).map((header) => [this.drawHeader(header, level), list(header.ObjectId, level + 1)]);
    const group = this.currentGroup();
    replaceChildren(
      this.container,
      el(
        'div',
        { class: 'toolbar', role: 'toolbar', 'aria-label': 'Shared items' },
        el('button', { type: 'button', onclick: () => this.createItem('Folder') }, 'New shared folder'),
        el('button', { type: 'button', onclick: () => this.createItem('Group') }, 'New shared group'),
        el('button', { type: 'button', onclick: () => this.refresh() }, 'Reload'),
      ),
      stored.length
        ? el(
            'table',
            { class: 'shared', 'aria-label': 'Shared items' },
            el(
              'thead',
              {},
              el('tr', {}, el('th', {}, 'Item'), el('th', {}, 'Actions')),
            ),
            el('tbody', {}, list(0, 0)),
          )
        : el('p', { class: 'hint' }, 'No shared items yet.'),
      group ? el('p', { class: 'hint' }, `Export goes from the chosen group "${group.label}".`) : null,
    );
  }

  drawHeader(header, level) {
    const mine = header.IsMine;
    const actions = [];
    if (mine) actions.push(el('button', { type: 'button', onclick: () => this.rename(header) }, 'Rename'));
    if (mine) actions.push(el('button', { type: 'button', onclick: () => this.share(header) }, header.IsShared ? 'Unshare' : 'Share'));
    if (mine && header.Category === 'Group') actions.push(el('button', { type: 'button', onclick: () => this.exportInto(header) }, 'Export group here'));
    if (header.Category === 'Group') actions.push(el('button', { type: 'button', onclick: () => this.copy(header) }, 'Copy into project'));
    if (mine) actions.push(el('button', { type: 'button', class: 'danger', onclick: () => this.remove(header) }, 'Delete'));
    const facts = [mine ? 'me' : header.Owner || 'unknown owner', header.IsShared ? 'shared' : 'private'];
    const changed = readableTime(header.UpdateTime || header.CreateTime);
    if (changed) facts.push(`changed ${changed}`);
    const row = el(
      'tr',
      { 'aria-selected': this.chosen === header.ObjectId ? 'true' : 'false', class: mine ? 'mine' : 'theirs' },
      el(
        'td',
        { style: `padding-left: ${0.4 + level * 1.1}rem`, title: header.CreateTime ? `created ${readableTime(header.CreateTime)}` : '' },
        el('span', { class: `icon icon-${header.Category === 'Folder' ? 'folder' : 'shared'}`, 'aria-hidden': 'true' }),
        el('span', { class: 'item-name' }, header.Name),
        el('span', { class: 'facts' }, facts.join(' · ')),
      ),
      el('td', { class: 'actions' }, actions),
    );
    row.addEventListener('click', (event) => {
      if (event.target.tagName === 'BUTTON') return;
      this.chosen = header.ObjectId;
      this.draw();
    });
    return row;
  }
}

// "2026-12-24T06:56:58.414362Z" as this browser writes a date and time; other texts as they are.
function readableTime(text) {
  if (!text) return '';
  const time = new Date(text);
  return Number.isNaN(time.getTime()) ? text : time.toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' });
}
