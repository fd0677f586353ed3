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
    this.shownNode = null;
    // What Isolate and Hide did to the view, each with the tree node it came
    // from (null for a selection or a script's ids), so that a change of that
    // node's members, or its deletion, is followed: { node, ids }.
    this.isolated = null;
    this.hidden = [];
    // Counts isolates, hides and show alls, so a late read of members does not undo one.
    this.visibilityChanges = 0;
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
    if (isGroup(node) || node.kind === 'grouping') {
      this.shownPath = node.path;
      this.shownNode = node;
    }
    if (node.kind === 'generated') {
      return this.colourBy(node.id, node.label).catch((error) =>
        this.messages.refusal(`Colouring by "${node.label}" was refused.`, error.reason || String(error)),
      );
    }
    if (isGroup(node) || node.kind === 'grouping') return this.colourMembers(node);
    return undefined;
  }

  // After a change is saved (here or by another process): the colours of the
  // node shown, drawn again from its members now, or gone with the node; what
  // was isolated or hidden of a node follows its members the same way.
  // `find(path)`: the reloaded tree's node there, or null.
  async refresh(node, find) {
    const following = this.followVisibility(find);
    if (this.shownPath && !find(this.shownPath)) this.clear();
    else if (node && this.coloured && node.path === this.shownPath) await this.show(node);
    await following;
  }

  // A manual or query group's members (with its child groups'), a generated
  // group's elements below its first level, or a value's elements at and below it.
  async membersOf(node) {
    if (node.kind === 'grouping') {
      // Only the ids below the value: the whole tree of a large model is megabytes.
      const body = await this.api.send('Host.NodeElements', { ruleset: node.ruleset, node: node.key }, 'Reading the levels');
      return body.ids;
    }
    if (node.kind === 'generated') return (await this.firstLevelIds(`GeneratedClx${node.id}`)).flatMap((value) => value.ids);
    const body = await this.api.send('Clx.Query.GetCustomGroupElements', { ObjectId: String(node.id) }, 'Reading the group');
    return body.data.map((entry) => Number(entry.ObjectId));
  }

  async colourMembers(node) {
    const asked = ++this.asked;
    let members;
    try {
      members = await this.membersOf(node);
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

  // The tree node the coloured elements came from, while they are the ids given.
  sourceOf(ids) {
    if (ids !== this.coloured || !this.shownPath) return null;
    return this.shownNode;
  }

  isolate(ids = this.target()) {
    if (!ids.length) return this.nothingToShow('Isolating');
    this.visibilityChanges++;
    // Isolating shows nothing of what was hidden before.
    this.isolated = { node: this.sourceOf(ids), ids };
    this.hidden = [];
    this.view.isolate(ids);
  }

  hide(ids = this.target()) {
    if (!ids.length) return this.nothingToShow('Hiding');
    this.visibilityChanges++;
    this.hidden.push({ node: this.sourceOf(ids), ids });
    this.view.hide(ids);
  }

  showAll() {
    this.visibilityChanges++;
    this.isolated = null;
    this.hidden = [];
    this.view.showAll();
  }

  // Reads again the members of each node isolated or hidden; a node that is
  // gone takes its isolation (the view would show nothing anyone can choose)
  // or its hiding with it. Draws the view's visibility again only if it changed.
  async followVisibility(find) {
    const entries = [this.isolated, ...this.hidden].filter((entry) => entry && entry.node);
    if (!entries.length) return;
    const changes = this.visibilityChanges;
    const now = await Promise.all(entries.map((entry) => this.followed(entry, find)));
    if (changes !== this.visibilityChanges) return;
    let changed = false;
    entries.forEach((entry, i) => {
      if (now[i] === entry.ids) return;
      changed = true;
      entry.ids = now[i];
    });
    if (!changed) return;
    if (this.isolated && this.isolated.ids === null) this.isolated = null;
    this.hidden = this.hidden.filter((entry) => entry.ids !== null);
    this.view.showAll();
    if (this.isolated) this.view.isolate(this.isolated.ids);
    for (const entry of this.hidden) this.view.hide(entry.ids);
  }

  // An entry's drawn ids now: the same array if unchanged, null once its node is gone.
  async followed(entry, find) {
    const parent = entry.node.parent;
    const parentOpen = !parent || !parent.parent || Boolean(find(parent.path) && find(parent.path).expanded);
    const node = find(entry.node.path);
    if (!node && parentOpen) return null;
    let members;
    try {
      // A node not in the tree while its parent is closed may only be folded away: ask for its members.
      members = await this.membersOf(node || entry.node);
    } catch {
      return entry.ids;
    }
    const ids = this.family.drawnOf(members, this.drawn);
    const same = ids.length === entry.ids.length && ids.every((id, i) => id === entry.ids[i]);
    return same ? entry.ids : ids;
  }

  nothingToShow(what) {
    this.messages.refusal(`${what} needs elements.`, 'Choose a group in the tree or select elements first.');
  }
}
