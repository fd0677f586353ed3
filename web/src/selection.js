// The host's selection as the page sets and shows it: parts and assemblies
// chosen in the tree, the element list or the 3D view become the selection,
// a selection another page makes arrives on the event stream, and "Show
// selection" opens the tree down to what is selected.
export class SelectionTools {
  constructor(api, model, messages, label, tree) {
    this.api = api;
    this.model = model;
    this.messages = messages;
    this.label = label;
    this.tree = tree;
    this.ids = [];
    this.expandedByAnswer = false;
    // Called with the ids whenever the selection the page shows changes.
    this.listeners = [];
    // This page's "Host.Select" requests not answered yet.
    this.inFlight = [];
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  set(ids) {
    this.ids = [...new Set(ids.map(Number))];
    this.label.textContent = `${this.ids.length} selected`;
    for (const listener of this.listeners) listener(this.ids);
  }

  // Makes ids the host's selection; false when it was refused.
  async replace(ids) {
    const unique = [...new Set(ids.map(Number))];
    const request = { ids: new Set(unique), echoed: false, newer: null };
    this.inFlight.push(request);
    try {
      await this.api.send('Host.Select', { ids: unique }, 'Selecting');
      // A selection another page made after this one may have come on the
      // event stream before this answer: then that one is the host's now.
      this.set(request.newer || unique);
      return true;
    } catch (error) {
      this.messages.refusal('Selecting was refused.', error.reason || String(error));
      return false;
    } finally {
      this.inFlight.splice(this.inFlight.indexOf(request), 1);
    }
  }

  // The host's selection as the event stream tells it, in the order it was made.
  heard(ids) {
    const heard = [...new Set(ids.map(Number))];
    for (const request of this.inFlight) {
      if (request.echoed) request.newer = heard;
      else if (heard.length === request.ids.size && heard.every((id) => request.ids.has(id))) request.echoed = true;
    }
    this.set(heard);
  }

  // Shift adds the ids to the selection, Ctrl takes out those already in it and
  // adds the others, neither replaces it.
  combine(ids, { shift = false, ctrl = false } = {}) {
    if (!shift && !ctrl) return this.replace(ids);
    const next = new Set(this.ids);
    for (const id of ids) {
      if (ctrl && next.has(id)) next.delete(id);
      else next.add(id);
    }
    return this.replace([...next]);
  }

  // A click makes the node the selection; Ctrl adds it.
  choose(node, event) {
    const adding = event && (event.ctrlKey || event.metaKey);
    return this.replace(adding ? [...this.ids, node.id] : [node.id]);
  }

  // The library answers with the paths to the selected nodes in a notification.
  async showInTree(group) {
    if (!group) {
      this.messages.refusal('Showing the selection was refused.', 'There is no group to search in yet.');
      return;
    }
    this.expandedByAnswer = false;
    try {
      await this.api.send('Clx.Query.ExpandToSelectedInstances', { id: group.id, ruleset: 'CustomGroup' }, 'Finding the selection');
      if (!this.expandedByAnswer) this.messages.info('The selection is not in the group tree.');
    } catch (error) {
      this.messages.refusal('Showing the selection in the tree was refused.', error.reason || String(error));
    }
  }

  // Opens the tree along each path of instance nodes; steps the tree does not
  // draw (the root folder, hidden batch groups) are passed over.
  async expandPaths(paths) {
    if (!Array.isArray(paths)) return;
    this.expandedByAnswer = true;
    let last = null;
    for (const path of paths) {
      let level = this.model.root;
      for (const [index, step] of path.entries()) {
        const found = await this.findChild(level, step.QoInstanceId);
        if (!found) continue;
        if (index < path.length - 1 && found.hasChildren) await this.model.expand(found.path);
        level = this.model.find(found.path) || found;
        last = level;
      }
    }
    this.tree.render();
    if (last) this.tree.select(this.model.find(last.path) || last);
  }

  async findChild(level, id) {
    if (!level.children) await this.model.loadChildren(level, 0);
    let found = level.children.find((node) => node.id === id);
    while (!found && level.children.length < level.total) {
      const before = level.children.length;
      await this.model.loadChildren(level, before);
      if (level.children.length === before) break;
      found = level.children.find((node) => node.id === id);
    }
    return found || null;
  }
}
