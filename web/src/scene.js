// The project's elements as the 3D view meets them: only parts (and the odd
// assembly) have geometry, so a group's members, a display request and the
// list of what cannot be drawn are worked out through the assembly tree.

const ConstructionClasses = new Set(['ConstructionPart', 'ConstructionAssembly', 'PrefabAssembly', 'TurnoverSystem']);
const AssemblyClasses = new Set(['ConstructionAssembly', 'PrefabAssembly', 'TurnoverSystem']);

export class ElementFamily {
  // elements: "Host.Elements" entries, {id, class, parentId, label}.
  constructor(elements) {
    this.byId = new Map();
    this.children = new Map();
    for (const element of elements) {
      this.byId.set(Number(element.id), element);
      if (!element.parentId) continue;
      const parent = Number(element.parentId);
      if (!this.children.has(parent)) this.children.set(parent, []);
      this.children.get(parent).push(Number(element.id));
    }
  }

  isConstruction(id) {
    const element = this.byId.get(id);
    return Boolean(element) && ConstructionClasses.has(element.class);
  }

  isAssembly(id) {
    const element = this.byId.get(id);
    return Boolean(element) && AssemblyClasses.has(element.class);
  }

  label(id) {
    const element = this.byId.get(id);
    return (element && element.label) || `#${id}`;
  }

  // The ids and everything below them, each once.
  withDescendants(ids) {
    const out = new Set();
    const stack = [...ids].map(Number);
    while (stack.length) {
      const id = stack.pop();
      if (out.has(id)) continue;
      out.add(id);
      for (const child of this.children.get(id) || []) stack.push(child);
    }
    return out;
  }

  // What the view draws of these elements: each drawn one, and the drawn
  // elements below each of them (an assembly is drawn as its parts).
  drawnOf(ids, drawn) {
    return [...this.withDescendants(ids)].filter((id) => drawn.has(id));
  }

  // "Host.Display" for what the view shows: drawn elements that are visible
  // are displayed, hidden ones undisplayed; an assembly with drawn parts is
  // displayed when all of them are visible, else undisplayed, so adding what
  // is displayed adds a whole assembly as the assembly.
  displayRequest(drawn, visible) {
    const ids = [];
    const undisplayed = [];
    const verdict = new Map();
    // Whether everything drawn below id is visible; null when nothing below is drawn.
    const allVisible = (id) => {
      if (verdict.has(id)) return verdict.get(id);
      verdict.set(id, null);
      let result = drawn.has(id) ? visible.has(id) : null;
      for (const child of this.children.get(id) || []) {
        const below = allVisible(child);
        if (below !== null) result = result === null ? below : result && below;
      }
      verdict.set(id, result);
      return result;
    };
    for (const id of this.byId.keys()) {
      if (!drawn.has(id) && !this.isAssembly(id)) continue;
      const shown = allVisible(id);
      if (shown === true) ids.push(id);
      else if (shown === false) undisplayed.push(id);
    }
    const ascending = (a, b) => a - b;
    return { ids: ids.sort(ascending), undisplayed: undisplayed.sort(ascending) };
  }

  // Construction elements the view cannot show: nothing drawn for them or
  // below them. Ascending ids.
  withoutGeometry(drawn) {
    const out = [];
    for (const id of this.byId.keys()) {
      if (!this.isConstruction(id)) continue;
      if (this.drawnOf([id], drawn).length === 0) out.push(id);
    }
    return out.sort((a, b) => a - b);
  }
}
