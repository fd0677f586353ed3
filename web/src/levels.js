// The property picker of a generated group: its levels, in order, each a
// property of one class; the tree under the group groups by them, first level first.
import { el, replaceChildren } from './dom.js';

// Every property the project offers, once per page: [{name, displayLabel, classes: [{name, label}]}].
let catalogue = null;
export async function propertyCatalogue(api) {
  if (!catalogue) catalogue = (await api.send('Clx.Query.GetAllProperties', undefined, 'Reading properties')).properties;
  return catalogue;
}

// Every (class, property) pair, labelled for a person.
export function propertyChoices(properties) {
  const choices = [];
  for (const property of properties) {
    for (const cls of property.classes) {
      const label = property.displayLabel || property.name;
      choices.push({
        className: cls.name,
        name: property.name,
        text: `${label} — ${cls.label || cls.name}`,
        // Found by its shown text, its own name or its class's name.
        words: `${label} ${property.name} ${cls.label || ''} ${cls.name}`.toLowerCase(),
      });
    }
  }
  return choices.sort((a, b) => a.text.localeCompare(b.text, undefined, { numeric: true, sensitivity: 'base' }));
}

const levelOf = (level) => ({ className: level.className, name: level.name });

export class LevelPicker {
  // levels: the stored ones; draft: levels edited and not saved yet, shown instead.
  constructor(container, choices, levels, save, draft = null) {
    this.container = container;
    this.choices = choices;
    this.saved = JSON.stringify(levels.map(levelOf));
    this.levels = (draft || levels).map(levelOf);
    this.save = save;
    this.draw();
  }

  unsaved() {
    return JSON.stringify(this.levels) !== this.saved;
  }

  content() {
    return this.levels;
  }

  textOf(level) {
    const choice = this.choices.find((c) => c.className === level.className && c.name === level.name);
    return choice ? choice.text : `${level.name} — ${level.className}`;
  }

  draw() {
    const select = el(
      'select',
      { 'aria-label': 'Property to add as a level' },
      this.choices.map((choice, index) => el('option', { value: index }, choice.text)),
    );
    // A project can offer hundreds of properties: typing narrows the list.
    const filter = el('input', { type: 'search', 'aria-label': 'Find a property', placeholder: 'Find a property' });
    filter.addEventListener('input', () => {
      const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
      let first = null;
      for (const option of select.options) {
        const text = this.choices[Number(option.value)].words;
        option.hidden = !words.every((word) => text.includes(word));
        if (!option.hidden && first === null) first = option;
      }
      select.value = first ? first.value : '';
      add.disabled = first === null;
    });
    const add = el('button', { type: 'button', onclick: () => this.add(this.choices[Number(select.value)]) }, 'Add level');
    select.addEventListener('change', () => (add.disabled = select.value === ''));
    const list = el(
      'ol',
      { class: 'levels', 'aria-label': 'Levels' },
      this.levels.map((level, index) =>
        el(
          'li',
          {},
          el('span', { class: 'level-number' }, `${index + 1}.`),
          el('span', { class: 'level-name' }, this.textOf(level)),
          el('button', { type: 'button', 'aria-label': `Move ${level.name} up`, disabled: index === 0, onclick: () => this.move(index, -1) }, '↑'),
          el(
            'button',
            { type: 'button', 'aria-label': `Move ${level.name} down`, disabled: index === this.levels.length - 1, onclick: () => this.move(index, 1) },
            '↓',
          ),
          el('button', { type: 'button', 'aria-label': `Remove ${level.name}`, onclick: () => this.remove(index) }, '✕'),
        ),
      ),
    );
    replaceChildren(
      this.container,
      this.levels.length ? list : el('p', { class: 'hint' }, 'No levels yet: the group shows nothing until it has one.'),
      el(
        'div',
        { class: 'inline' },
        filter,
        select,
        add,
      ),
      el('button', { type: 'button', class: 'primary', onclick: () => this.save(this.levels) }, 'Save levels'),
      this.unsaved() ? el('span', { class: 'unsaved' }, 'Not saved yet') : null,
    );
  }

  add(choice) {
    if (!choice || !this.choices.includes(choice)) return;
    this.levels.push({ className: choice.className, name: choice.name });
    this.draw();
  }

  move(index, by) {
    const [level] = this.levels.splice(index, 1);
    this.levels.splice(index + by, 0, level);
    this.draw();
  }

  remove(index) {
    this.levels.splice(index, 1);
    this.draw();
  }
}
