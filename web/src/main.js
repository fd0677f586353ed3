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
import { SelectionTools } from './selection.js';
import { Toolbar } from './toolbar.js';
import { ModelPane } from './modelPane.js';
import { connectView } from './viewPage.js';
import { installAutomation } from './automation.js';

const $ = (id) => document.getElementById(id);

const activity = new Activity($('busy'), $('progress'), $('progress-label'));
const messages = new Messages($('messages'));
const api = new Api(takeToken(), activity);
const model = new ProjectModel(api);
const elementList = new ElementList(api, messages);
const modelPane = new ModelPane($('model'), api);
let tree = null;
let details = null;
let sharing = null;
let selection = null;
// The view joined to the selection and the tree, once the model is drawn.
let linked = null;

const chosen = () => (tree ? tree.selected : null);
const isElement = (node) => node.kind === 'part' || node.kind === 'assembly';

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
      if (linked) await linked.colours.refresh(tree.selected, (path) => model.find(path));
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

// Notifications come with the page's own answers and, for every page, on the
// event stream; only the page that asked opens its tree to the selection.
function handleNotifications(list, own) {
  for (const notification of list) {
    const type = notification.notification;
    if (type === 'Clx.SharingQuery.ReturnShareableItemHeaders') sharing.takeNotification(notification);
    else if (own && type === 'CustomGroupWidget.Messages.ExpandHierarchy') selection.expandPaths(notification.body);
    else if (type === 'Clx.OnProjectClose') messages.info('The project was closed.');
  }
}
api.onNotifications = (list) => handleNotifications(list, true);

function readIds(data) {
  try {
    const { ids } = JSON.parse(data);
    return Array.isArray(ids) ? ids : null;
  } catch {
    return null;
  }
}

function followEvents() {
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
      } else if (event.type === 'selection') {
        // Every page's selection, this one's too: the host has one.
        const ids = readIds(event.data);
        if (ids) selection.heard(ids);
      }
    },
    (state) => {
      $('connection').textContent = { live: 'live', refused: 'not connected' }[state] || 'reconnecting…';
      $('connection').className = `connection ${state === 'live' ? 'live' : 'offline'}`;
    },
  );
}

// A part or assembly chosen in the tree is selected and framed in the view.
async function chooseElement(node, event) {
  if ((await selection.choose(node, event)) && linked) linked.viewSelection.frame([node.id]);
}

// Once the model is drawn, the view takes part in the selection, the tree
// colours it and "Add visible" hands over what it shows.
async function useView() {
  const loaded = await modelPane.ready;
  if (!loaded.hasModel || loaded.failed) return { hasModel: false, drawn: 0, unknown: 0, withoutGeometry: [] };
  try {
    linked = await connectView({ pane: modelPane, api, selection, elementList, actions, messages });
  } catch (error) {
    messages.refusal('Joining the model to the tree was refused.', error.reason || String(error));
    return { hasModel: true, drawn: loaded.drawn.length, unknown: loaded.unknown, withoutGeometry: [] };
  }
  if (chosen()) linked.colours.show(chosen());
  return { hasModel: true, drawn: loaded.drawn.length, unknown: loaded.unknown, withoutGeometry: linked.withoutGeometry };
}

async function start() {
  tree = new TreeView($('tree'), model, {
    select: (node, event) => {
      details.show(node);
      if (event && isElement(node)) chooseElement(node, event);
      if (linked) linked.colours.show(node);
    },
    activate: (node) => {
      if (isElement(node)) chooseElement(node, null);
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
        await model.loadMore(node.path);
      } catch (error) {
        messages.refusal('Reading more was refused.', error.reason || String(error));
      }
      tree.render();
    },
    rename: (node, label) => actions.rename(node, label),
    remove: (node) => toolbar.remove(node),
    copied: (node) => messages.info(`"${node.label}" copied`, 'Ctrl+V makes the copy beside it.'),
    copy: (node) => actions.copy(node),
    reorder: (node, target, before) => actions.reorder(node, target, before),
  });
  details = new Details($('details'), api, actions, elementList, messages);
  sharing = new SharingPanel($('sharing'), api, messages, () => (isGroup(chosen()) ? chosen() : null), reload);
  selection = new SelectionTools(api, model, messages, $('selection'), tree);
  elementList.select = (ids) => selection.replace(ids);
  elementList.onSelectionChanged = (ids) => {
    if (linked) linked.viewSelection.frame(ids);
  };
  selection.onChange((ids) => {
    elementList.showSelection(ids);
    tree.markSelection(ids);
  });
  const toolbar = new Toolbar({ api, actions, messages, details, selection, chosen });
  toolbar.wire(tree, $);
  details.show(null);

  // The model loads beside the tree: neither waits for the other.
  modelPane.open();
  try {
    await model.start();
    await model.loadChildren(model.root, 0);
  } catch (error) {
    messages.refusal('Opening the project was refused.', error instanceof Refusal ? error.reason : String(error));
    tree.unreadable = true;
  }
  tree.render();
  installAutomation(window, { ready: useView(), selection, linked: () => linked });
  sharing.refresh();
  api.send('Host.Selection', undefined, 'Reading the selection').then(
    (body) => {
      selection.set(body.ids);
      elementList.takeSelection(body.ids);
    },
    (error) => messages.refusal('Reading the selection was refused.', error.reason || String(error)),
  );
  followEvents();
}

start();
