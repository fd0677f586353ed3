// The group tree colouring the 3D view: a chosen manual or query group has its
// members (and its child groups' members) in the highlight colour and the rest
// ghosted, and so has a chosen value inside a generated group; a chosen
// generated group colours each value of its first level, with a legend whose
// entries select their elements. Isolate, Hide and Show all
// work on what is coloured, or on the selection when nothing is.
import { el, replaceChildren } from './dom.js';
import { Refusal, reasonOf } from './api.js';
import { legendOf } from './legend.js';
import { isGroup } from './model.js';

export class ViewColours {
  // container: where the buttons, the caption and the legend go.
  constructor({ view, api, family, drawn, selection, messages, container }) {
    this.view = view;
    this.api = api;
    this.family = family;
    this.drawn = drawn;
    this.selection = selection;
    this.messages = messages;
    this.coloured = null;
    // The tree node whose colours are shown, by its path.
    this.shownPath = null;
    // The tree node whose coloured elements Isolate left alone in the view, by its path.
    this.isolatedPath = null;
    this.asked = 0;
    this.caption = el('p', { class: 'hint view-caption', 'aria-live': 'polite' });
    this.legend = el('ul', { class: 'legend', 'aria-label': 'Legend' });
    this.legend.hidden = true;
    const button = (label, title, run) => el('button', { type: 'button', title, onclick: run }, label);
    this.buttons = el(
      'div',
      { class: 'toolbar', role: 'toolbar', 'aria-label': 'Visibility' },
      button('Isolate', 'Show only what is coloured, or else the selection', () => this.isolate()),
      button('Hide', 'Hide what is coloured, or else the selection', () => this.hide()),
      button('Show all', 'Show every element again', () => this.showAll()),
      button('Clear colours', 'Back to the model\'s own colours', () => this.clear()),
    );
    replaceChildren(container, this.buttons, this.caption, this.legend);
  }

  // What the tree's chosen node means for the view.
  async show(node) {
    if (!node || node.kind === 'folder') return this.clear();
    if (isGroup(node) || node.kind === 'grouping') this.shownPath = node.path;
    if (node.kind === 'generated') {
      return this.colourBy(node.id, node.label).catch((error) =>
        this.messages.refusal(`Colouring by "${node.label}" was refused.`, error.reason || String(error)),
      );
    }
    if (isGroup(node)) return this.colourGroup(node);
    if (node.kind === 'grouping') return this.colourValue(node);
    return undefined;
  }

  // After a change is saved (here or by another process): the colours of the
  // node shown, drawn again from its members now, or gone with the node.
  // `exists(path)`: whether the reloaded tree still holds a node there.
  refresh(node, exists) {
    // Isolating a group that is gone would leave the view showing nothing anyone can choose.
    if (this.isolatedPath && !exists(this.isolatedPath)) this.showAll();
    if (this.shownPath && !exists(this.shownPath)) return this.clear();
    if (node && this.coloured && node.path === this.shownPath) return this.show(node);
    return undefined;
  }

  async colourGroup(node) {
    const asked = ++this.asked;
    let members;
    try {
      const body = await this.api.send('Clx.Query.GetCustomGroupElements', { ObjectId: String(node.id) }, 'Reading the group');
      members = body.data.map((entry) => Number(entry.ObjectId));
    } catch (error) {
      if (asked === this.asked) this.messages.refusal(`Colouring "${node.label}" was refused.`, error.reason || String(error));
      return;
    }
    if (asked !== this.asked) return;
    this.highlightMembers(node, members);
  }

  // A value of a generated tree: the elements at it and below it.
  async colourValue(node) {
    const asked = ++this.asked;
    let members;
    try {
      // Only the ids below the value: the whole tree of a large model is megabytes.
      const body = await this.api.send('Host.NodeElements', { ruleset: node.ruleset, node: node.key }, 'Reading the levels');
      members = body.ids;
    } catch (error) {
      if (asked === this.asked) this.messages.refusal(`Colouring "${node.label}" was refused.`, error.reason || String(error));
      return;
    }
    if (asked !== this.asked) return;
    this.highlightMembers(node, members);
  }

  highlightMembers(node, members) {
    const shown = this.family.drawnOf(members, this.drawn);
    this.view.highlight(shown);
    this.coloured = shown;
    this.drawLegend([]);
    const count = `${members.length} element${members.length === 1 ? '' : 's'}`;
    this.caption.textContent =
      shown.length || members.length === 0
        ? `"${node.label}": ${count}, ${shown.length} drawn part${shown.length === 1 ? '' : 's'} coloured.`
        : `"${node.label}": ${count}, none of them has geometry.`;
  }

  // A colouring a script asks for: from now on the tree's chosen node, drawn
  // again after a change, no longer takes the view back.
  colourByForScript(groupId) {
    this.shownPath = null;
    return this.colourBy(groupId);
  }

  // Each value of the generated group's first level in a colour of its own;
  // answers the legend: [{value, colour, count}] in the tree's order.
  async colourBy(groupId, label = `group ${groupId}`) {
    const asked = ++this.asked;
    const values = await this.firstLevelIds(`GeneratedClx${groupId}`);
    if (asked !== this.asked) return null;
    const entries = legendOf(values);
    const colours = new Map();
    for (const entry of entries) for (const id of this.family.drawnOf(entry.ids, this.drawn)) colours.set(id, entry.colour);
    this.view.colourBy(colours);
    this.coloured = [...colours.keys()];
    this.drawLegend(entries);
    this.caption.textContent = entries.length
      ? `"${label}" by its first level: ${entries.length} value${entries.length === 1 ? '' : 's'}. Click one to select its elements.`
      : `"${label}" has no levels to colour by yet.`;
    return entries.map(({ value, colour, count }) => ({ value, colour, count }));
  }

  // Each value of a generated tree's first level with the element ids below it,
  // in two round trips and without the nodes below the first level.
  async firstLevelIds(ruleset) {
    const top = await this.api.send('Host.Nodes', { ruleset, parent: null, offset: 0, limit: 0 }, 'Reading the levels');
    const requests = top.nodes.map((node) => ({ type: 'Host.NodeElements', request: { ruleset, node: node.key } }));
    const answers = await this.api.sendAll(requests, 'Reading the levels');
    return top.nodes.map((node, index) => {
      const answer = answers[index];
      if (!answer || answer.status !== 'success') throw new Refusal('Host.NodeElements', reasonOf(answer), answer);
      return { label: node.label, ids: answer.body.ids };
    });
  }

  drawLegend(entries) {
    this.legend.hidden = entries.length === 0;
    replaceChildren(
      this.legend,
      entries.map((entry) =>
        el(
          'li',
          {},
          el(
            'button',
            {
              type: 'button',
              class: 'legend-entry',
              'aria-label': `Select ${entry.value}: ${entry.count} element${entry.count === 1 ? '' : 's'}`,
              onclick: () => this.selection.replace(entry.ids),
            },
            el('span', { class: 'swatch', style: `background: ${entry.colour}`, 'aria-hidden': 'true' }),
            el('span', { class: 'legend-value' }, entry.value || '(no value)'),
            el('span', { class: 'count' }, String(entry.count)),
          ),
        ),
      ),
    );
  }

  clear() {
    this.asked++;
    this.coloured = null;
    this.shownPath = null;
    this.view.clearHighlight();
    this.drawLegend([]);
    this.caption.textContent = '';
  }

  // What the visibility buttons work on: the coloured elements, else the selection.
  target() {
    if (this.coloured) return this.coloured;
    return this.family.drawnOf(this.selection.ids, this.drawn);
  }

  isolate(ids = this.target()) {
    if (!ids.length) return this.nothingToShow('Isolating');
    this.isolatedPath = ids === this.coloured ? this.shownPath : null;
    this.view.isolate(ids);
  }

  hide(ids = this.target()) {
    if (!ids.length) return this.nothingToShow('Hiding');
    this.view.hide(ids);
  }

  showAll() {
    this.isolatedPath = null;
    this.view.showAll();
  }

  nothingToShow(what) {
    this.messages.refusal(`${what} needs elements.`, 'Choose a group in the tree or select elements first.');
  }
}
