// The elements of the chosen group: id, label, class and the assembly above,
// with click / Shift / Ctrl multi-select that becomes the host's selection.
import { el, replaceChildren } from './dom.js';

// More rows than this are not drawn at once; the list says how many there are.
const RowsShown = 1000;

// What a planner sorts parts by, shown beside each element when it has them.
const ShownProperties = ['Level', 'Material', 'Status'];

// A class name that may break between its words: ConstructionAssembly at
// "Assembly", not mid-word.
function breakableName(name) {
  return name.split(/(?=[A-Z][a-z])/).flatMap((word, index) => (index ? [el('wbr'), word] : [word]));
}

export class ElementList {
  constructor(api, messages) {
    this.api = api;
    this.messages = messages;
    this.catalogue = null;
    this.rows = [];
    this.selected = new Set();
    this.anchor = null;
    this.onSelectionChanged = () => {};
  }

  // Labels, classes and properties of every element, read once per page.
  async elementCatalogue() {
    if (!this.catalogue) {
      const body = await this.api.send('Host.Elements', { properties: true }, 'Reading the elements');
      this.catalogue = new Map(body.elements.map((element) => [String(element.id), element]));
    }
    return this.catalogue;
  }

  async render(container, group) {
    const [elements, catalogue] = await Promise.all([
      this.api.send('Clx.Query.GetCustomGroupElements', { ObjectId: String(group.id) }, 'Reading the group'),
      this.elementCatalogue(),
    ]);
    this.rows = elements.data.map((entry) => {
      const known = catalogue.get(String(entry.ObjectId)) || {};
      const parent = known.parentId ? catalogue.get(String(known.parentId)) : null;
      return {
        id: Number(entry.ObjectId),
        label: known.label || '',
        className: known.class || '',
        parent: parent ? parent.label || `#${parent.id}` : '',
        properties: known.properties || {},
      };
    });
    this.selected = new Set([...this.selected].filter((id) => this.rows.some((row) => row.id === id)));
    const body = el('tbody');
    const table = el(
      'table',
      { class: 'elements', 'aria-label': `Elements of ${group.label}`, 'aria-multiselectable': 'true', role: 'grid' },
      el('thead', {}, el('tr', {}, el('th', {}, 'Id'), el('th', {}, 'Label'), el('th', {}, 'Class'), el('th', {}, 'In'), ShownProperties.map((name) => el('th', {}, name)))),
      body,
    );
    this.body = body;
    body.addEventListener('keydown', (event) => this.onKey(event));
    this.drawRows();
    const cut = this.rows.length > RowsShown ? el('p', { class: 'hint' }, `The first ${RowsShown} of ${this.rows.length} elements.`) : null;
    replaceChildren(
      container,
      this.rows.length ? [el('div', { class: 'table-scroll' }, table), cut] : el('p', { class: 'hint' }, 'This group collects no elements yet.'),
    );
  }

  drawRows() {
    replaceChildren(
      this.body,
      this.rows.slice(0, RowsShown).map((row, index) => {
        const tr = el(
          'tr',
          { 'aria-selected': this.selected.has(row.id) ? 'true' : 'false', 'data-id': row.id, tabindex: index === 0 ? '0' : '-1' },
          el('td', { class: 'num' }, String(row.id)),
          el('td', {}, row.label),
          el('td', {}, breakableName(row.className)),
          el('td', {}, row.parent),
          ShownProperties.map((name) => el('td', {}, name in row.properties ? String(row.properties[name]) : '')),
        );
        tr.addEventListener('click', (event) => this.click(index, event));
        return tr;
      }),
    );
  }

  // Arrows move between rows; Space or Enter chooses, with Shift and Ctrl as a click would.
  onKey(event) {
    const rows = [...this.body.children];
    const at = rows.indexOf(document.activeElement);
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const next = rows[Math.max(0, Math.min(rows.length - 1, at + (event.key === 'ArrowDown' ? 1 : -1)))];
      if (next) next.focus();
    } else if ((event.key === ' ' || event.key === 'Enter') && at >= 0) {
      this.click(at, event);
    } else {
      return;
    }
    event.preventDefault();
  }

  async click(index, event) {
    const row = this.rows[index];
    if (event.shiftKey && this.anchor !== null) {
      const [from, to] = [Math.min(this.anchor, index), Math.max(this.anchor, index)];
      if (!(event.ctrlKey || event.metaKey)) this.selected.clear();
      for (let i = from; i <= to; i++) this.selected.add(this.rows[i].id);
    } else if (event.ctrlKey || event.metaKey) {
      if (this.selected.has(row.id)) this.selected.delete(row.id);
      else this.selected.add(row.id);
      this.anchor = index;
    } else {
      this.selected = new Set([row.id]);
      this.anchor = index;
    }
    this.drawRows();
    const focused = this.body.children[index];
    if (focused) focused.focus();
    await this.pushSelection();
  }

  // What the host has selected when the page opens.
  takeSelection(ids) {
    this.selected = new Set(ids);
  }

  // The host's selection, wherever it was made, marked in the rows shown.
  showSelection(ids) {
    const listed = new Set(this.rows.map((row) => row.id));
    const next = new Set(this.rows.length ? ids.filter((id) => listed.has(id)) : ids);
    if (next.size === this.selected.size && [...next].every((id) => this.selected.has(id))) return;
    this.selected = next;
    if (this.body && this.body.isConnected) this.drawRows();
  }

  async pushSelection() {
    const ids = [...this.selected];
    if (await this.select(ids)) this.onSelectionChanged(ids);
  }

  // Makes ids the host's selection; false when refused. The page hands in its
  // selection tools' own.
  async select(ids) {
    try {
      await this.api.send('Host.Select', { ids }, 'Selecting');
      return true;
    } catch (error) {
      this.messages.refusal('Selecting the elements was refused.', error.reason || String(error));
      return false;
    }
  }
}
