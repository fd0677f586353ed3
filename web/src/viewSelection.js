// The 3D view and the host's selection, both ways: a click in the view selects
// (Shift adds, Ctrl adds or takes out), a box drag selects what it encloses,
// Esc clears; whatever the selection becomes, from here or from another page,
// is drawn as selected, and what is chosen in the element list or the tree is
// framed.
export class ViewSelection {
  constructor(view, selection, family, drawn) {
    this.view = view;
    this.selection = selection;
    this.family = family;
    this.drawn = drawn;
  }

  wire() {
    this.view.onPick((id, modifiers) => {
      if (id !== null) this.selection.combine([id], modifiers);
      else if (!modifiers.shift && !modifiers.ctrl && this.selection.ids.length) this.selection.replace([]);
    });
    this.view.onBoxSelect((ids, modifiers) => this.selection.combine(ids, modifiers));
    this.selection.onChange((ids) => this.view.setSelection(this.family.drawnOf(ids, this.drawn)));
    document.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || event.defaultPrevented || typing(event.target)) return;
      if (this.selection.ids.length) this.selection.replace([]);
    });
    this.view.setSelection(this.family.drawnOf(this.selection.ids, this.drawn));
  }

  // Brings what was chosen outside the view into sight; an assembly by its parts.
  frame(ids) {
    const shown = this.family.drawnOf(ids, this.drawn);
    if (shown.length) this.view.frame(shown);
  }
}

// Esc belongs to a text field being edited or an open dialog.
function typing(target) {
  if (!(target instanceof Element)) return false;
  return Boolean(target.closest('input, textarea, select, dialog, [contenteditable="true"]'));
}
