// The editor of a plain query group: its name and its query text, which the
// library keeps as it is typed — the JSON of one search query or of a list of them.
import { el, replaceChildren } from './dom.js';

export const TextQueryHint = 'The query text is JSON: one search query {"QoClass": …, "QoProperty": …, "Operator": …, "Value": …} or a list of them.';

// save(name, text) runs when the button is pressed; draft: a name and text typed
// and not saved yet, shown instead of name and text. Answers what the editor holds
// now and whether that differs from what it was drawn with.
export function drawTextQueryEditor(container, { name, text, saveLabel, save, draft = null }) {
  const nameInput = el('input', { value: draft ? draft.name : name, 'aria-label': 'Query group name', required: true });
  const textInput = el('textarea', { 'aria-label': 'Query text', rows: 6, spellcheck: 'false', class: 'query-text' });
  textInput.value = draft ? draft.text : text;
  replaceChildren(
    container,
    el('label', { class: 'field' }, 'Name ', nameInput),
    el('label', { class: 'field' }, 'Query text ', textInput),
    el('p', { class: 'hint' }, TextQueryHint),
    el('button', { type: 'button', class: 'primary', onclick: () => save(nameInput.value, textInput.value) }, saveLabel),
  );
  return {
    content: () => ({ name: nameInput.value, text: textInput.value }),
    unsaved: () => nameInput.value !== name || textInput.value !== text,
  };
}
