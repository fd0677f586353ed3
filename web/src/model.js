// The group tree as the page knows it: levels drawn by the presentation engine
// ("Host.Nodes", one page of one level at a time), each group described by the
// library (type, priority, member count). A folder or manual group opens onto
// the "CustomGroup" rule set; a generated or query group onto its own rule set.
import { hiddenBatches } from './batches.js';

export const GroupRuleSet = 'CustomGroup';
export const PageSize = 200;

const GroupKinds = new Set(['manual', 'query', 'generated', 'group']);
const TypeKinds = { manualClx: 'manual', queryClx: 'query', generatedClx: 'generated' };

export function isGroup(node) {
  return Boolean(node) && GroupKinds.has(node.kind);
}

export function isContainer(node) {
  return Boolean(node) && (node.kind === 'folder' || node.kind === 'manual');
}

export class TreeNode {
  constructor({ key, label, kind, ruleset, parent, hasChildren }) {
    this.key = key;
    this.label = label;
    this.kind = kind;
    this.ruleset = ruleset;
    this.parent = parent;
    this.hasChildren = hasChildren;
    this.id = key && key.instanceId !== undefined ? key.instanceId : null;
    this.children = null;
    this.total = 0;
    this.expanded = false;
    this.info = null;
    this.batch = null;
    this.level = parent ? parent.level + 1 : 0;
  }

  // Stable across reloads: the rule set it was drawn in and its key.
  get path() {
    return `${this.ruleset}|${JSON.stringify(this.key)}`;
  }

  // Where this node's children come from.
  get childSource() {
    if (this.kind === 'generated') return { ruleset: `GeneratedClx${this.id}`, parent: null };
    if (this.kind === 'query') return { ruleset: `AdvancedQueryClx${this.id}`, parent: null };
    return { ruleset: this.ruleset, parent: this.key };
  }
}

export class ProjectModel {
  constructor(api) {
    this.api = api;
    this.classNames = new Map();
    this.rootFolderId = null;
    this.root = new TreeNode({ key: null, label: '', kind: 'root', ruleset: GroupRuleSet, parent: null, hasChildren: true });
    this.root.level = 0;
    this.root.expanded = true;
    // Paths of the nodes a person opened; a reload opens them again.
    this.open = new Set();
    this.queue = Promise.resolve();
  }

  // Reloads and expansions run one after the other, so an expansion never
  // lands on nodes a reload is replacing.
  serial(work) {
    const run = this.queue.then(work);
    this.queue = run.catch(() => {});
    return run;
  }

  // Opens the node at `path` in the current tree (a reload may have replaced
  // the object the person clicked), loading its children first.
  expand(path) {
    this.open.add(path);
    return this.serial(async () => {
      const node = this.find(path);
      if (!node) return null;
      if (!node.children) await this.loadChildren(node, 0);
      node.expanded = this.open.has(path);
      return node;
    });
  }

  // The next page of the node at `path`.
  loadMore(path) {
    return this.serial(async () => {
      const node = this.find(path);
      if (node && node.children) await this.loadChildren(node, node.children.length);
    });
  }

  collapse(path) {
    this.open.delete(path);
    const node = this.find(path);
    if (node) node.expanded = false;
  }

  async start() {
    const [classes, root] = await this.api.sendAll(
      [{ type: 'Clx.Query.GetClassIdNameMap' }, { type: 'Clx.Query.GetRootCustomGroupFolder' }],
      'Opening the project',
    );
    if (classes.status === 'success') {
      for (const [name, id] of Object.entries(classes.body)) if (id !== '0') this.classNames.set(String(id), name);
    }
    if (root.status === 'success') this.rootFolderId = root.body.id;
  }

  kindOfClass(classId) {
    const name = this.classNames.get(String(classId));
    if (name === 'CustomGroupFolder') return 'folder';
    if (name === 'CustomGroup') return 'group';
    if (name === 'ConstructionAssembly' || name === 'PrefabAssembly' || name === 'TurnoverSystem') return 'assembly';
    if (name === 'ConstructionPart') return 'part';
    return 'element';
  }

  // Loads one page of a node's children (appending to what is loaded) and
  // describes the groups among them.
  async loadChildren(node, offset = 0) {
    const source = node === this.root ? { ruleset: GroupRuleSet, parent: null } : node.childSource;
    const body = await this.api.send(
      'Host.Nodes',
      { ruleset: source.ruleset, parent: source.parent, offset, limit: PageSize },
      `Loading ${node.label || 'the tree'}`,
    );
    const nodes = body.nodes.map(
      (drawn) =>
        new TreeNode({
          key: drawn.key,
          label: drawn.label,
          kind: drawn.key && drawn.key.classId !== undefined ? this.kindOfClass(drawn.key.classId) : 'grouping',
          ruleset: source.ruleset,
          parent: node,
          hasChildren: Boolean(drawn.hasChildren),
        }),
    );
    await this.describe(nodes);
    if (node.kind === 'manual') await this.markBatches(node, nodes);
    node.children = offset === 0 ? nodes : (node.children || []).concat(nodes);
    node.total = body.total;
    return node.children;
  }

  // Type, priority and member count of every group node, in one round trip.
  async describe(nodes) {
    const groups = nodes.filter((node) => node.kind === 'group');
    if (groups.length === 0) return;
    const requests = groups.flatMap((group) => [
      { type: 'Clx.Query.GetCustomGroupInfo', request: { id: group.id } },
      { type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: String(group.id) } },
    ]);
    const answers = await this.api.sendAll(requests, 'Reading groups');
    groups.forEach((group, index) => {
      const info = answers[2 * index];
      const elements = answers[2 * index + 1];
      const body = info && info.status === 'success' ? info.body : {};
      group.info = {
        type: body.type || 'manualClx',
        priority: typeof body.priority === 'number' ? body.priority : 0,
        advancedQueries: body.advancedQueries === 1,
        count: elements && elements.status === 'success' && Array.isArray(elements.body.data) ? elements.body.data.length : null,
      };
      group.kind = TypeKinds[group.info.type] || 'manual';
      if (group.kind !== 'manual') group.hasChildren = true;
    });
  }

  // The tree draws the members of a hidden batch group in the group's own
  // place; each such member learns the number of its batch. Members added
  // straight into the group are its own and stay unmarked.
  async markBatches(group, nodes) {
    if (!nodes.some((node) => node.kind === 'part' || node.kind === 'assembly')) return;
    const batches = await hiddenBatches(this.api, group);
    for (const node of nodes) {
      const batch = batches.find((candidate) => candidate.members.includes(node.id));
      if (batch) node.batch = batch.priority;
    }
  }

  // Loads again every level that is open, keeping what was open; nodes that
  // are gone (deleted here or elsewhere) are forgotten, so a node drawn later
  // at the same place starts closed.
  reload() {
    return this.serial(async () => {
      await this.reloadLevel(this.root);
      const drawn = new Set([...this.nodes()].map((node) => node.path));
      for (const path of this.open) if (!drawn.has(path)) this.open.delete(path);
    });
  }

  async reloadLevel(node) {
    const loaded = node.children ? Math.max(node.children.length, PageSize) : PageSize;
    await this.loadChildren(node, 0);
    while (node.children.length < Math.min(loaded, node.total)) {
      const before = node.children.length;
      await this.loadChildren(node, before);
      if (node.children.length === before) break;
    }
    for (const child of node.children) {
      if (this.open.has(child.path) && child.hasChildren) {
        await this.reloadLevel(child);
        child.expanded = this.open.has(child.path);
      }
    }
  }

  // Every loaded node, depth first.
  *nodes(from = this.root) {
    for (const child of from.children || []) {
      yield child;
      yield* this.nodes(child);
    }
  }

  find(path) {
    for (const node of this.nodes()) if (node.path === path) return node;
    return null;
  }
}

