// The project's parts and assemblies the model draws nothing for (no geometry
// in the file, or not in the file at all): counted beside the view and listed
// on demand, each one a button that selects it, so none is lost from sight.
import { el, replaceChildren } from './dom.js';

const Listed = 200;

export function renderWithoutGeometry(container, family, ids, selection) {
  if (ids.length === 0) {
    replaceChildren(container);
    container.hidden = true;
    return;
  }
  container.hidden = false;
  const items = ids.slice(0, Listed).map((id) =>
    el(
      'li',
      {},
      el(
        'button',
        { type: 'button', class: 'link', onclick: () => selection.replace([id]), title: `Select #${id}` },
        `${family.label(id)} (#${id})`,
      ),
    ),
  );
  replaceChildren(
    container,
    el(
      'details',
      { class: 'no-geometry' },
      el('summary', {}, `${ids.length} element${ids.length === 1 ? '' : 's'} without geometry`),
      el('ul', { 'aria-label': 'Elements without geometry' }, items),
      ids.length > Listed ? el('p', { class: 'hint' }, `The first ${Listed} of ${ids.length}.`) : null,
    ),
  );
}
