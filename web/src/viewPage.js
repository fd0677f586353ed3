// The page's use of the 3D view once the model is drawn: the selection both
// ways, the tree colouring the model, the visibility buttons, "Add visible"
// handing over the scene, and the elements that have no geometry.
import { el } from './dom.js';
import { ElementFamily } from './scene.js';
import { ViewSelection } from './viewSelection.js';
import { ViewColours } from './viewColours.js';
import { renderWithoutGeometry } from './withoutGeometry.js';

// pane: the model pane with its drawn view; the visibility tools go below its
// camera buttons, the elements without geometry below the view.
export async function connectView({ pane, api, selection, elementList, actions, messages }) {
  const view = pane.view;
  const catalogue = await elementList.elementCatalogue();
  const family = new ElementFamily([...catalogue.values()]);
  const drawn = new Set(view.ids().map(Number));
  const viewSelection = new ViewSelection(view, selection, family, drawn);
  viewSelection.wire();
  const tools = el('div', { class: 'view-tools' });
  pane.toolbar.after(tools);
  const colours = new ViewColours({ view, api, family, drawn, selection, messages, container: tools });
  actions.scene = () => family.displayRequest(drawn, new Set(view.visible().map(Number)));
  const withoutGeometry = family.withoutGeometry(drawn);
  const unseen = el('div', { class: 'view-unseen' });
  pane.root.append(unseen);
  renderWithoutGeometry(unseen, family, withoutGeometry, selection);
  return { view, family, drawn, viewSelection, colours, withoutGeometry };
}
