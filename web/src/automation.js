// `window.clustrel`: the page's 3D view for integrators and tests, in element
// ids of the project. It is there from the start; what it answers about the
// view is empty until `ready` has resolved with a model drawn.
export function installAutomation(target, { ready, selection, linked }) {
  const view = () => (linked() ? linked().view : null);
  target.clustrel = {
    // Resolves once the model is drawn, or known to be absent:
    // {hasModel, drawn: n, unknown: n, withoutGeometry: [ids]}.
    ready,
    // Makes ids the host's selection; resolves to true, or false when refused.
    select: (ids) => selection.replace(ids),
    selection: () => [...selection.ids],
    // The element under a page pixel, or null.
    pick: (x, y) => (view() ? view().pick(x, y) : null),
    // A page pixel where the element can be seen, not covered, or null.
    screenPoint: (id) => (view() ? view().screenPoint(id) : null),
    highlighted: () => (view() ? view().highlighted() : []),
    visible: () => (view() ? view().visible() : []),
    // Shows only these elements (an assembly by its parts).
    isolate: (ids) => {
      if (linked()) linked().colours.isolate(linked().family.drawnOf(ids, linked().drawn));
    },
    showAll: () => {
      if (linked()) linked().colours.showAll();
    },
    // Colours the model by a generated group's first level; resolves to the
    // legend, [{value, colour, count}] in the tree's order.
    colourBy: async (groupId) => {
      await ready;
      return linked() ? linked().colours.colourByForScript(groupId) : [];
    },
  };
  return target.clustrel;
}
