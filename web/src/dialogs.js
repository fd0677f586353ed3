// Questions asked in a modal dialog: a name, or whether to go on.
import { el } from './dom.js';

function open(dialog) {
  document.body.appendChild(dialog);
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      resolve(dialog.returnValue);
      dialog.remove();
    });
  });
}

// The name typed, or null when cancelled.
export async function askName(title, proposed = '') {
  const input = el('input', { name: 'name', value: proposed, required: true, 'aria-label': 'Name', autocomplete: 'off' });
  const dialog = el(
    'dialog',
    { 'aria-label': title },
    el(
      'form',
      { method: 'dialog' },
      el('h2', {}, title),
      el('label', {}, 'Name ', input),
      el(
        'div',
        { class: 'buttons' },
        el('button', { value: 'cancel', type: 'submit', formnovalidate: true }, 'Cancel'),
        el('button', { value: 'ok', type: 'submit', class: 'primary' }, 'Create'),
      ),
    ),
  );
  // Enter names the item: the form's own Enter would press its first button, Cancel.
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (input.reportValidity()) dialog.close('ok');
  });
  const answer = open(dialog);
  input.select();
  return (await answer) === 'ok' ? input.value : null;
}

// True when the person confirms.
export async function confirmAction(title, detail, action) {
  const dialog = el(
    'dialog',
    { 'aria-label': title, role: 'alertdialog' },
    el(
      'form',
      { method: 'dialog' },
      el('h2', {}, title),
      el('p', {}, detail),
      el(
        'div',
        { class: 'buttons' },
        el('button', { value: 'cancel', type: 'submit', autofocus: true }, 'Cancel'),
        el('button', { value: 'ok', type: 'submit', class: 'danger' }, action),
      ),
    ),
  );
  return (await open(dialog)) === 'ok';
}
