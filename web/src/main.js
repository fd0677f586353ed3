// The page: the group tree beside the chosen group's details and the shared
// items, kept in step with the project through the server's event stream.
import { Api, Refusal, takeToken } from './api.js';
import { Activity, Messages } from './status.js';
import { listenToEvents } from './events.js';
import { ProjectModel, isGroup } from './model.js';
import { TreeView } from './tree.js';
import { Actions } from './actions.js';
import { Details } from './details.js';
import { ElementList } from './elements.js';
import { SharingPanel } from './sharing.js';
import { QueryEditor } from './query.js';
import { propertyCatalogue } from './levels.js';
import { askName, confirmAction } from './dialogs.js';
import { el, replaceChildren } from './dom.js';

const $ = (id) => document.getElementById(id);

const activity = new Activity($('busy'), $('progress'), $('progress-label'));
const messages = new Messages($('messages'));
const api = new Api(takeToken(), activity);
const model = new ProjectModel(api);
const elementList = new ElementList(api, messages);
let tree = null;
let details = null;
let sharing = null;

const chosen = () => (tree ? tree.selected : null);

let reloading = null;
let reloadAgain = false;
// Reloads the open levels and the chosen node's details; calls that come while
// one runs are folded into one more run.
async function reload() {
  if (reloading) {
    reloadAgain = true;
    return reloading;
  }
  reloading = (async () => {
    do {
      reloadAgain = false;
      try {
        await model.reload();
      } catch (error) {
        messages.refusal('Reading the tree was refused.', error.reason || String(error));
      }
      tree.render();
      details.show(tree.selected);
    } while (reloadAgain);
  })();
  try {
    await reloading;
  } finally {
    reloading = null;
  }
}

// After a create: the parent open and the new folder or group chosen.
async function reveal(parent, id) {
  if (parent) await model.expand(parent.path).catch(() => null);
  tree.render();
  if (id === null) return;
  const made = [...model.nodes()].find((node) => node.id === id && (node.kind === 'folder' || isGroup(node)));
  if (made) tree.select(made);
}

const actions = new Actions(api, model, messages, reload, reveal);

function handleNotifications(list, own) {
  for (const notification of list) {
    if (notification.notification === 'Clx.SharingQuery.ReturnShareableItemHeaders') sharing.takeNotification(notification);
    else if (own && notification.notification === 'CustomGroupWidget.Messages.ExpandHierarchy') expandPaths(notification.body);
    else if (notification.notification === 'Clx.OnProjectClose') messages.info('The project was closed.');
  }
}
api.onNotifications = (list) => handleNotifications(list, true);

async function childrenOf(node) {
  if (!node.children) await model.loadChildren(node, 0);
  return node.children;
}

// Opens the tree along each path of instance nodes; steps that are hidden in
// the tree (the root folder, hidden batch groups) are passed over.
async function expandPaths(paths) {
  if (!Array.isArray(paths)) return;
  let last = null;
  for (const path of paths) {
    let level = model.root;
    for (const [index, step] of path.entries()) {
      let found = (await childrenOf(level)).find((node) => node.id === step.QoInstanceId);
      while (!found && level.children.length < level.total) {
        await model.loadChildren(level, level.children.length);
        found = level.children.find((node) => node.id === step.QoInstanceId);
      }
      if (!found) continue;
      if (index < path.length - 1 && found.hasChildren) await model.expand(found.path);
      level = found;
      last = found;
    }
  }
  tree.render();
  if (last) tree.select(last);
}

async function showSelectionInTree() {
  const group = isGroup(chosen()) ? chosen() : [...model.nodes()].find(isGroup);
  if (!group) {
    messages.refusal('Showing the selection was refused.', 'There is no group to search in.');
    return;
  }
  try {
    await api.send('Clx.Query.ExpandToSelectedInstances', { id: group.id, ruleset: 'CustomGroup' }, 'Finding the selection');
  } catch (error) {
    messages.refusal('Showing the selection in the tree was refused.', error.reason || String(error));
  }
}

// Choosing a part or assembly in the tree makes it the host's selection
// (Ctrl adds it to what is selected).
let hostSelection = [];
async function selectInHost(node, event) {
  const adding = event && (event.ctrlKey || event.metaKey);
  hostSelection = adding ? [...new Set([...hostSelection, node.id])] : [node.id];
  try {
    const body = await api.send('Host.Select', { ids: hostSelection }, 'Selecting');
    $('selection').textContent = `${body.selected} selected`;
  } catch (error) {
    messages.refusal('Selecting was refused.', error.reason || String(error));
  }
}

async function newFolder() {
  const name = await askName('New folder');
  if (name !== null) await actions.createFolder(chosen(), name);
}

async function newGroup(type) {
  const name = await askName(type === 'generatedClx' ? 'New generated group' : 'New group');
  if (name !== null) await actions.createGroup(chosen(), name, type);
}

async function newQueryGroup() {
  const parent = chosen();
  if (!parent || parent.kind !== 'manual') {
    messages.refusal('A query group needs a place.', 'Choose the manual group it goes in first.');
    return;
  }
  const properties = await propertyCatalogue(api);
  const panel = el('div', { id: 'query' });
  replaceChildren(details.container, el('h2', {}, `New query group in "${parent.label}"`), panel);
  new QueryEditor(panel, properties, {
    name: 'New query',
    rows: [],
    saveLabel: 'Create query group',
    save: (name, query) => actions.addQuery(parent, name, query),
  });
}

async function remove(node) {
  if (!node || (node.kind !== 'folder' && !isGroup(node))) return;
  const scope = await actions.deletionScope(node);
  const goes = [];
  if (scope.groups) goes.push(`${scope.groups} group${scope.groups === 1 ? '' : 's'} in it`);
  if (scope.elements) goes.push(`its ${scope.elements} element link${scope.elements === 1 ? '' : 's'} (the elements stay in the project)`);
  const detail = goes.length ? `This also deletes ${goes.join(' and ')}.` : 'Nothing else goes with it.';
  if (await confirmAction(`Delete "${node.label}"?`, detail, 'Delete')) await actions.remove(node);
}

function wireToolbar() {
  const needs = (test, run) => () => {
    const node = chosen();
    if (!test(node)) {
      messages.refusal('Choose a folder or group first.', 'That action works on the chosen item of the tree.');
      return;
    }
    run(node);
  };
  const folderOrGroup = (node) => node && (node.kind === 'folder' || isGroup(node));
  $('new-folder').addEventListener('click', newFolder);
  $('new-group').addEventListener('click', () => newGroup('manualClx'));
  $('new-generated').addEventListener('click', () => newGroup('generatedClx'));
  $('new-query').addEventListener('click', newQueryGroup);
  $('rename').addEventListener('click', needs(folderOrGroup, (node) => tree.startRename(node)));
  $('delete').addEventListener('click', needs(folderOrGroup, remove));
  $('copy').addEventListener('click', needs(folderOrGroup, (node) => actions.copy(node)));
  $('move-up').addEventListener('click', needs(isGroup, (node) => actions.move(node, true)));
  $('move-down').addEventListener('click', needs(isGroup, (node) => actions.move(node, false)));
  $('show-selection').addEventListener('click', showSelectionInTree);
}

async function start() {
  tree = new TreeView($('tree'), model, {
    select: (node, event) => {
      details.show(node);
      if (event && (node.kind === 'part' || node.kind === 'assembly')) selectInHost(node, event);
    },
    activate: (node) => {
      if (node.kind === 'part' || node.kind === 'assembly') selectInHost(node, null);
      else if (node.hasChildren) tree.toggle(node);
    },
    expand: async (node) => {
      try {
        await model.expand(node.path);
      } catch (error) {
        messages.refusal(`Opening "${node.label}" was refused.`, error.reason || String(error));
      }
      tree.render();
    },
    more: async (node) => {
      try {
        await model.loadChildren(node, node.children.length);
      } catch (error) {
        messages.refusal('Reading more was refused.', error.reason || String(error));
      }
      tree.render();
    },
    rename: (node, label) => actions.rename(node, label),
    remove,
    copied: (node) => messages.info(`"${node.label}" copied`, 'Ctrl+V makes the copy beside it.'),
    copy: (node) => actions.copy(node),
    reorder: (node, target, before) => actions.reorder(node, target, before),
  });
  details = new Details($('details'), api, actions, elementList, messages);
  sharing = new SharingPanel($('sharing'), api, messages, () => (isGroup(chosen()) ? chosen() : null), reload);
  elementList.onSelectionChanged = (ids) => {
    hostSelection = ids;
    $('selection').textContent = `${ids.length} selected`;
  };
  wireToolbar();
  details.show(null);

  try {
    await model.start();
    await model.loadChildren(model.root, 0);
  } catch (error) {
    messages.refusal('Opening the project was refused.', error instanceof Refusal ? error.reason : String(error));
    tree.unreadable = true;
  }
  tree.render();
  sharing.refresh();

  let pending = null;
  listenToEvents(
    api.token,
    (event) => {
      if (event.type === 'changed') {
        clearTimeout(pending);
        pending = setTimeout(reload, 50);
      } else if (event.type === 'notification') {
        try {
          handleNotifications([JSON.parse(event.data)], false);
        } catch {
          // a notification that is not JSON tells the page nothing
        }
      }
    },
    (state) => {
      if (state === 'refused') state = 'offline refused';
      $('connection').textContent = { live: 'live', refused: 'not connected' }[state] || 'reconnecting…';
      $('connection').className = `connection ${state}`;
    },
  );
}

start();
