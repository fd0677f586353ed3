// The group tree as a WAI-ARIA tree: roving focus, arrows, Enter, F2, Delete,
// Ctrl+C / Ctrl+V, and drag and drop among sibling groups.
import { el, clear } from './dom.js';
import { isGroup } from './model.js';

const KindNames = {
  folder: 'folder',
  manual: 'manual group',
  query: 'query group',
  generated: 'generated group',
  group: 'group',
  assembly: 'assembly',
  part: 'part',
  element: 'element',
  grouping: 'level',
};

export class TreeView {
  // handlers: select(node), activate(node), expand(node), more(node), rename(node, label),
  // remove(node), copy(node), reorder(node, target, before)
  constructor(container, model, handlers) {
    this.container = container;
    this.model = model;
    this.handlers = handlers;
    this.selected = null;
    this.focused = null;
    this.clipboard = null;
    this.dragged = null;
    this.unreadable = false;
    // The host's selection: parts and assemblies in it are marked where they show.
    this.hostSelection = new Set();
    // The name being typed in place (F2), kept while the tree is drawn anew.
    this.renaming = null;
    this.items = new Map();
    this.tree = el('ul', { role: 'tree', 'aria-label': 'Groups', class: 'tree' });
    this.tree.addEventListener('keydown', (event) => this.onKey(event));
    container.appendChild(this.tree);
  }

  render() {
    // Drawing anew replaces every item; the keyboard focus must stay on the tree.
    const hadFocus = this.tree.contains(document.activeElement);
    const focusPath = this.focused && this.focused.path;
    const selectedPath = this.selected && this.selected.path;
    const renaming = this.renaming;
    if (renaming) renaming.drop();
    this.renaming = null;
    this.items.clear();
    clear(this.tree);
    this.renderLevel(this.model.root, this.tree);
    this.selected = selectedPath ? this.model.find(selectedPath) : null;
    this.focused = (focusPath && this.model.find(focusPath)) || this.selected || this.visible()[0] || null;
    for (const [node, item] of this.items) {
      item.setAttribute('aria-selected', node === this.selected ? 'true' : 'false');
      item.tabIndex = node === this.focused ? 0 : -1;
    }
    if (hadFocus && this.items.get(this.focused)) this.items.get(this.focused).focus({ preventScroll: true });
    if (!this.model.root.children || this.model.root.children.length === 0) {
      const text = this.unreadable ? 'The tree could not be read.' : 'No folders or groups yet.';
      this.tree.appendChild(el('li', { role: 'none', class: 'empty' }, text));
    }
    // A change saved meanwhile (here or elsewhere) keeps what is typed, unless the node is gone.
    const renamed = renaming && this.model.find(renaming.path);
    if (renamed) this.startRename(renamed, renaming.typed());
  }

  renderLevel(parent, list) {
    const children = parent.children || [];
    const size = Math.max(parent.total || 0, children.length);
    children.forEach((node, index) => list.appendChild(this.renderNode(node, index + 1, size)));
    if (children.length < parent.total) {
      list.appendChild(
        el(
          'li',
          { role: 'none', class: 'more' },
          el(
            'button',
            { type: 'button', onclick: () => this.handlers.more(parent) },
            `Show more (${children.length} of ${parent.total})`,
          ),
        ),
      );
    }
  }

  renderNode(node, position, size) {
    const description = describe(node);
    const item = el('li', {
      role: 'treeitem',
      'aria-level': node.level,
      'aria-setsize': size,
      'aria-posinset': position,
      'aria-label': node.label || '(no name)',
      'aria-description': description,
      'aria-expanded': node.hasChildren ? String(node.expanded) : null,
      class: `node kind-${node.kind}${node.batch !== null ? ' in-batch' : ''}${this.inSelection(node) ? ' in-selection' : ''}`,
      'data-path': node.path,
    });
    const row = el(
      'div',
      { class: 'row', style: `padding-left: ${(node.level - 1) * 1.1 + 0.3}rem`, title: description },
      el('span', { class: 'twisty', 'aria-hidden': 'true' }, node.hasChildren ? (node.expanded ? '▾' : '▸') : ''),
      el('span', { class: `icon icon-${node.kind}`, 'aria-hidden': 'true' }),
      el('span', { class: 'label' }, node.label || '(no name)'),
      node.batch !== null ? el('span', { class: 'batch', 'aria-hidden': 'true' }, `batch #${node.batch}`) : null,
      node.info && node.info.count !== null && node.kind !== 'generated'
        ? el('span', { class: 'count', 'aria-hidden': 'true' }, String(node.info.count))
        : null,
    );
    row.addEventListener('click', (event) => {
      if (event.target.classList.contains('twisty')) this.toggle(node);
      else this.select(node, event);
    });
    row.addEventListener('dblclick', () => this.toggle(node));
    if (this.canDrag(node)) this.makeDraggable(node, row);
    item.appendChild(row);
    if (node.expanded && node.children) {
      const group = el('ul', { role: 'group' });
      this.renderLevel(node, group);
      item.appendChild(group);
    }
    this.items.set(node, item);
    return item;
  }

  inSelection(node) {
    return (node.kind === 'part' || node.kind === 'assembly') && this.hostSelection.has(node.id);
  }

  markSelection(ids) {
    this.hostSelection = new Set(ids);
    for (const [node, item] of this.items) item.classList.toggle('in-selection', this.inSelection(node));
  }

  // Nodes a person can reach with the arrows, in order.
  visible() {
    const out = [];
    const walk = (parent) => {
      for (const node of parent.children || []) {
        out.push(node);
        if (node.expanded) walk(node);
      }
    };
    walk(this.model.root);
    return out;
  }

  focus(node) {
    if (!node) return;
    if (this.focused && this.items.get(this.focused)) this.items.get(this.focused).tabIndex = -1;
    this.focused = node;
    const item = this.items.get(node);
    if (item) {
      item.tabIndex = 0;
      item.focus();
      item.scrollIntoView({ block: 'nearest' });
    }
  }

  select(node, event = null) {
    if (this.selected && this.items.get(this.selected)) this.items.get(this.selected).setAttribute('aria-selected', 'false');
    this.selected = node;
    const item = this.items.get(node);
    if (item) item.setAttribute('aria-selected', 'true');
    this.focus(node);
    this.handlers.select(node, event);
  }

  async toggle(node) {
    if (!node.hasChildren) return;
    if (node.expanded) {
      this.model.collapse(node.path);
      this.render();
      this.focus(this.model.find(node.path));
      return;
    }
    await this.handlers.expand(node);
    this.focus(this.model.find(node.path));
  }

  onKey(event) {
    if (event.target.tagName === 'INPUT') return;
    const node = this.focused;
    const visible = this.visible();
    const index = visible.indexOf(node);
    const ctrl = event.ctrlKey || event.metaKey;
    let handled = true;
    switch (event.key) {
      case 'ArrowDown':
        if (index < visible.length - 1) this.select(visible[index + 1]);
        break;
      case 'ArrowUp':
        if (index > 0) this.select(visible[index - 1]);
        break;
      case 'Home':
        if (visible.length) this.select(visible[0]);
        break;
      case 'End':
        if (visible.length) this.select(visible[visible.length - 1]);
        break;
      case 'ArrowRight':
        if (node && node.hasChildren && !node.expanded) this.toggle(node);
        else if (node && node.expanded && node.children && node.children.length) this.select(node.children[0]);
        break;
      case 'ArrowLeft':
        if (node && node.expanded) this.toggle(node);
        else if (node && node.parent && node.parent !== this.model.root) this.select(node.parent);
        break;
      case 'Enter':
        if (node) this.handlers.activate(node);
        break;
      case 'F2':
        if (node) this.startRename(node);
        break;
      case 'Delete':
        if (node) this.handlers.remove(node);
        break;
      default:
        if (ctrl && (event.key === 'c' || event.key === 'C') && node) {
          this.clipboard = node;
          this.handlers.copied(node);
        } else if (ctrl && (event.key === 'v' || event.key === 'V') && this.clipboard) {
          this.handlers.copy(this.clipboard);
        } else {
          handled = false;
        }
    }
    if (handled) event.preventDefault();
  }

  // F2: the label becomes a text field; Enter or leaving it renames, Escape keeps the name.
  // typed: {value, start, end} of a field the tree was drawn anew under.
  startRename(node, typed = null) {
    if (node.kind !== 'folder' && !isGroup(node)) return;
    const item = this.items.get(node);
    const label = item && item.querySelector('.label');
    if (!label) return;
    const input = el('input', { class: 'rename', value: typed ? typed.value : node.label, 'aria-label': `New name for ${node.label}` });
    let finished = false;
    this.renaming = {
      path: node.path,
      typed: () => ({ value: input.value, start: input.selectionStart, end: input.selectionEnd }),
      // The field goes with the old items; nothing is renamed or given up.
      drop: () => {
        finished = true;
      },
    };
    const finish = (commit) => {
      if (finished) return;
      finished = true;
      this.renaming = null;
      const value = input.value;
      input.replaceWith(label);
      this.focus(node);
      if (commit && value !== node.label) this.handlers.rename(node, value);
    };
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') finish(true);
      else if (event.key === 'Escape') finish(false);
      event.stopPropagation();
    });
    input.addEventListener('blur', () => finish(true));
    input.addEventListener('click', (event) => event.stopPropagation());
    label.replaceWith(input);
    input.focus();
    if (typed) input.setSelectionRange(typed.start, typed.end);
    else input.select();
  }

  // Only groups drawn in the group tree can move, and only among their siblings.
  canDrag(node) {
    return isGroup(node) && node.ruleset === 'CustomGroup';
  }

  makeDraggable(node, row) {
    row.draggable = true;
    row.addEventListener('dragstart', (event) => {
      this.dragged = node;
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', node.label);
      row.classList.add('dragging');
    });
    row.addEventListener('dragend', () => {
      this.dragged = null;
      row.classList.remove('dragging');
      for (const marked of this.tree.querySelectorAll('.drop-before, .drop-after')) {
        marked.classList.remove('drop-before', 'drop-after');
      }
    });
    row.addEventListener('dragover', (event) => {
      const dragged = this.dragged;
      if (!dragged || dragged === node || dragged.parent !== node.parent) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
      const before = event.offsetY < row.clientHeight / 2;
      row.classList.toggle('drop-before', before);
      row.classList.toggle('drop-after', !before);
    });
    row.addEventListener('dragleave', () => row.classList.remove('drop-before', 'drop-after'));
    row.addEventListener('drop', (event) => {
      const dragged = this.dragged;
      if (!dragged || dragged === node || dragged.parent !== node.parent) return;
      event.preventDefault();
      const before = event.offsetY < row.clientHeight / 2;
      row.classList.remove('drop-before', 'drop-after');
      this.handlers.reorder(dragged, node, before);
    });
  }
}

export function describe(node) {
  if (node.kind === 'grouping' && node.key && node.key.grouping) return `grouped by ${node.key.grouping}`;
  const parts = [KindNames[node.kind] || node.kind];
  if (node.info && node.info.count !== null && node.kind !== 'generated') {
    parts.push(`${node.info.count} element${node.info.count === 1 ? '' : 's'}`);
  }
  if (node.batch !== null) parts.push(`in hidden batch #${node.batch}`);
  return parts.join(', ');
}
