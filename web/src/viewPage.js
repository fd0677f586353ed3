// The page's use of the 3D view once the model is drawn: the selection both
// ways, the tree colouring the model, the visibility buttons, "Add visible"
// handing over the scene, and the elements that have no geometry.
import { el } from './dom.js';
import { ElementFamily } from './scene.js';
import { ViewSelection } from './viewSelection.js';
import { ViewColours } from './viewColours.js';
import { renderWithoutGeometry } from './withoutGeometry.js';

// pane: the model pane with its drawn view. The visibility tools, the legend
// and the elements without geometry go below the view, so the view itself
// never moves when they change.
export async function connectView({ pane, api, selection, elementList, actions, messages }) {
  const view = pane.view;
  const catalogue = await elementList.elementCatalogue();
  const family = new ElementFamily([...catalogue.values()]);
  const drawn = new Set(view.ids().map(Number));
  const viewSelection = new ViewSelection(view, selection, family, drawn);
  viewSelection.wire();
  const tools = el('div', { class: 'view-tools' });
  pane.viewport.after(tools);
  const colours = new ViewColours({ view, api, family, drawn, selection, messages, container: tools });
  actions.scene = () => family.displayRequest(drawn, new Set(view.visible().map(Number)));
  const withoutGeometry = family.withoutGeometry(drawn);
  const unseen = el('div', { class: 'view-unseen' });
  tools.after(unseen);
  renderWithoutGeometry(unseen, family, withoutGeometry, selection);
  return { view, family, drawn, viewSelection, colours, withoutGeometry };
}
