// The model pane: the 3D view with its camera buttons and a progress bar, the
// project's model loaded with the map from GlobalId to element id that
// "Host.ModelIndex" answers. A project without a model says so here and the
// rest of the page works as before.
import { el } from './dom.js';
import { ModelView, startModelWorker } from './view/ModelView.js';
import { workersFor } from './view/products.js';

export class ModelPane {
  constructor(root, api) {
    this.root = root;
    this.api = api;
    this.status = el('p', { class: 'model-status hint', role: 'status' });
    this.progress = el('progress', { class: 'model-progress', max: 1, value: 0, hidden: true, 'aria-label': 'Loading the model' });
    this.viewport = el('div', { class: 'model-viewport' });
    // The view and its WebGL context are made only for a project that has a model.
    this.view = null;
    const button = (label, title, action) => el('button', { type: 'button', title, disabled: true, onclick: action }, label);
    const toolbar = el('div', { class: 'toolbar', role: 'toolbar', 'aria-label': 'Camera' });
    toolbar.append(
      button('Fit all', 'Show the whole model', () => this.view.fitAll()),
      button('Fit selection', 'Show the selected elements', () => this.view.frame(this.view.selected())),
      button('Top', 'Look down from above', () => this.view.viewFrom('top')),
      button('Front', 'Look from the front', () => this.view.viewFrom('front')),
      button('Iso', 'Look from above at an angle', () => this.view.viewFrom('iso')),
    );
    this.toolbar = toolbar;
    root.append(toolbar, this.progress, this.status, this.viewport);
    // Settles once the model is drawn (or the project turned out to have none).
    this.ready = new Promise((resolve) => {
      this.settle = resolve;
    });
    // For scripts that drive the page (its tests): the promise, and the view once there is one.
    root.ready = this.ready;
  }

  say(text) {
    this.status.textContent = text;
    this.status.hidden = !text;
  }

  // The pane keeps the small layout it starts in, with a line saying why.
  noModel() {
    this.withoutView('This project has no model.');
    this.settle({ drawn: [], unknown: 0, hasModel: false });
  }

  cannotShow(reason, hasModel) {
    this.withoutView(`The model cannot be shown: ${reason}`);
    this.settle({ drawn: [], unknown: 0, hasModel, failed: true });
  }

  withoutView(text) {
    this.root.classList.remove('deciding');
    this.root.classList.add('no-model');
    this.say(text);
  }

  async open() {
    // Workers load their code and web-ifc while the index is read: as many as
    // a large model would use, since the index tells the model's size only then.
    const worker = startModelWorker(undefined, workersFor(undefined, navigator.hardwareConcurrency));
    this.say('Looking for the model…');
    const endWorker = () => worker && worker.terminate();
    let index;
    try {
      index = await this.api.send('Host.ModelIndex', undefined, 'Reading the model index');
    } catch (error) {
      endWorker();
      this.cannotShow(error.reason || String(error), false);
      return;
    }
    if (!index.hasModel) {
      endWorker();
      this.noModel();
      return;
    }
    // Only now the pane takes the model's room: drawn large first, a project
    // without a model would show an empty box until the host answered.
    this.root.classList.remove('deciding');
    this.view = new ModelView(this.viewport);
    this.root.view = this.view;
    for (const button of this.toolbar.querySelectorAll('button')) button.disabled = false;
    const idOf = new Map();
    index.globalIds.forEach((globalId, i) => idOf.set(globalId, index.ids[i]));
    this.progress.hidden = false;
    this.say('Loading the model…');
    const started = performance.now();
    try {
      const result = await this.view.load('/api/model', {
        worker,
        elements: index.ids.length,
        idOf: (globalId) => idOf.get(globalId),
        headers: { Authorization: `Bearer ${this.api.token}` },
        onProgress: (fraction, label) => {
          this.progress.value = fraction;
          this.say(`${label}…`);
        },
      });
      this.say('');
      // ms: the view's load call to the drawn frame; at: the page's start to it.
      this.settle({ ...result, hasModel: true, ms: performance.now() - started, at: performance.now() });
    } catch (error) {
      if (error.status === 404) this.noModel();
      else this.cannotShow(error.message, true);
    } finally {
      this.progress.hidden = true;
    }
  }
}
