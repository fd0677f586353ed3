// The advanced query editor: rows of class, property, operator and value joined
// by And / Or; an Or starts a new set of rows, each set finding on its own.
import { el, replaceChildren } from './dom.js';

export const Operators = [
  ['Equal', '='],
  ['NotEqual', '≠'],
  ['Less', '<'],
  ['Greater', '>'],
  ['LessOrEqual', '≤'],
  ['GreaterOrEqual', '≥'],
  ['Like', 'like'],
  ['Contains', 'contains'],
  ['StartsWith', 'starts with'],
  ['IsNull', 'is not set'],
  ['IsNotNull', 'is set'],
];
const WithoutValue = new Set(['IsNull', 'IsNotNull']);

// A number typed as a number compares as one; any other text stays text.
function typedValue(text) {
  const trimmed = text.trim();
  if (trimmed !== '' && /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(trimmed)) return Number(trimmed);
  return text;
}

// Rows -> the advanced query the library stores: one entry holding every row.
export function queryFromRows(rows) {
  return [
    {
      queries: rows.map((row, index) => {
        const query = {
          QoClass: { QoClassName: row.className },
          QoProperty: { QoPropertyName: row.property },
          Operator: row.operator,
        };
        if (!WithoutValue.has(row.operator)) query.Value = typedValue(row.value);
        if (index > 0) query.Condition = { LogicalValue: row.join };
        return query;
      }),
    },
  ];
}

// The stored advanced query -> rows; entries after the first join with Or.
export function rowsFromQuery(query) {
  const rows = [];
  for (const [entryIndex, entry] of (Array.isArray(query) ? query : []).entries()) {
    for (const [index, q] of (Array.isArray(entry.queries) ? entry.queries : []).entries()) {
      const join = index === 0 ? (entryIndex === 0 ? 'And' : 'Or') : q.Condition && q.Condition.LogicalValue === 'Or' ? 'Or' : 'And';
      rows.push({
        className: (q.QoClass && q.QoClass.QoClassName) || '',
        property: (q.QoProperty && q.QoProperty.QoPropertyName) || '',
        operator: q.Operator || 'Equal',
        value: q.Value === undefined || q.Value === null ? '' : String(q.Value),
        join,
      });
    }
  }
  return rows;
}

// How long the editor waits after the last edit before it counts again.
const CountDelayMs = 300;

function foundText(count) {
  return `finds ${count} element${count === 1 ? '' : 's'}`;
}

export class QueryEditor {
  // properties: GetAllProperties' list; onChange(rows) after every edit; save(name, query);
  // count(query): a promise of how many elements the query finds, asked again after edits;
  // draft: a name and rows edited and not saved yet, shown instead of name and rows.
  constructor(container, properties, { name, rows, saveLabel, save, onChange, count, draft = null }) {
    this.container = container;
    this.properties = properties;
    this.classes = [];
    for (const property of properties) {
      for (const cls of property.classes) {
        if (!this.classes.some((known) => known.name === cls.name)) this.classes.push(cls);
      }
    }
    this.name = name;
    this.rows = rows.length ? rows : [this.blankRow()];
    this.saved = JSON.stringify(this.content());
    if (draft) {
      this.name = draft.name;
      this.rows = draft.rows.map((row) => ({ ...row }));
    }
    this.saveLabel = saveLabel;
    this.save = save;
    this.onChange = onChange || (() => {});
    this.count = el('output', { class: 'count-live', 'aria-live': 'polite' });
    this.counter = count || null;
    this.countTimer = null;
    this.countAsked = 0;
    this.draw();
    this.recount(0);
  }

  // Counts after a pause in typing; only the answer to the latest edit is shown.
  recount(delay = CountDelayMs) {
    if (!this.counter) return;
    clearTimeout(this.countTimer);
    this.countTimer = setTimeout(async () => {
      const asked = ++this.countAsked;
      this.count.classList.add('counting');
      let text;
      try {
        text = foundText(await this.counter(this.query()));
      } catch (error) {
        text = `cannot count: ${error.reason || error.message}`;
      }
      if (asked !== this.countAsked) return;
      this.count.classList.remove('counting');
      this.showCount(text);
    }, delay);
  }

  blankRow() {
    const cls = this.classes[0];
    const property = cls ? this.propertiesOf(cls.name)[0] : null;
    return { className: cls ? cls.name : '', property: property ? property.name : '', operator: 'Equal', value: '', join: 'And' };
  }

  propertiesOf(className) {
    return this.properties
      .filter((property) => property.classes.some((cls) => cls.name === className))
      .sort((a, b) => (a.displayLabel || a.name).localeCompare(b.displayLabel || b.name, undefined, { numeric: true }));
  }

  query() {
    return queryFromRows(this.rows);
  }

  // What the editor holds now, and whether that differs from what it was drawn with.
  content() {
    return { name: this.name, rows: this.rows.map((row) => ({ ...row })) };
  }

  unsaved() {
    return JSON.stringify(this.content()) !== this.saved;
  }

  changed() {
    this.onChange(this.rows);
    this.recount();
  }

  showCount(text) {
    this.count.textContent = text;
  }

  draw() {
    const nameInput = el('input', { value: this.name, 'aria-label': 'Query group name', required: true });
    nameInput.addEventListener('input', () => (this.name = nameInput.value));
    const rows = this.rows.map((row, index) => this.drawRow(row, index));
    replaceChildren(
      this.container,
      el('label', { class: 'field' }, 'Name ', nameInput),
      el('div', { class: 'query-rows', role: 'group', 'aria-label': 'Conditions' }, rows),
      el(
        'div',
        { class: 'inline' },
        el('button', { type: 'button', onclick: () => this.addRow() }, 'Add condition'),
        this.count,
      ),
      el('button', { type: 'button', class: 'primary', onclick: () => this.save(this.name, this.query()) }, this.saveLabel),
    );
  }

  drawRow(row, index) {
    const join = el(
      'select',
      { 'aria-label': `Join of condition ${index + 1}`, class: 'join' },
      ['And', 'Or'].map((word) => el('option', { value: word, selected: row.join === word }, word)),
    );
    join.addEventListener('change', () => this.set(index, { join: join.value }));
    const cls = el(
      'select',
      { 'aria-label': `Class of condition ${index + 1}` },
      this.classes.map((c) => el('option', { value: c.name, selected: c.name === row.className }, c.label || c.name)),
    );
    cls.addEventListener('change', () => {
      const first = this.propertiesOf(cls.value)[0];
      this.set(index, { className: cls.value, property: first ? first.name : '' }, true);
    });
    const property = el(
      'select',
      { 'aria-label': `Property of condition ${index + 1}` },
      this.propertiesOf(row.className).map((p) =>
        el('option', { value: p.name, selected: p.name === row.property }, p.displayLabel || p.name),
      ),
    );
    property.addEventListener('change', () => this.set(index, { property: property.value }));
    const operator = el(
      'select',
      { 'aria-label': `Operator of condition ${index + 1}`, class: 'operator' },
      Operators.map(([value, text]) => el('option', { value, selected: value === row.operator }, text)),
    );
    operator.addEventListener('change', () => this.set(index, { operator: operator.value }, true));
    const value = el('input', {
      value: row.value,
      'aria-label': `Value of condition ${index + 1}`,
      disabled: WithoutValue.has(row.operator),
    });
    value.addEventListener('input', () => this.set(index, { value: value.value }));
    return el(
      'div',
      { class: 'query-row' },
      index === 0 ? el('span', { class: 'join where' }, 'Where') : join,
      cls,
      property,
      operator,
      el(
        'div',
        { class: 'value-row' },
        value,
        el(
          'button',
          { type: 'button', 'aria-label': `Remove condition ${index + 1}`, disabled: this.rows.length === 1, onclick: () => this.removeRow(index) },
          '✕',
        ),
      ),
    );
  }

  set(index, change, redraw = false) {
    Object.assign(this.rows[index], change);
    if (redraw) this.draw();
    this.changed();
  }

  addRow() {
    this.rows.push(this.blankRow());
    this.draw();
    this.changed();
  }

  removeRow(index) {
    this.rows.splice(index, 1);
    this.draw();
    this.changed();
  }
}
