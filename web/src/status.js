// What the page is doing and what went wrong: a busy mark for answers slower
// than 200 ms, a progress bar for long work, and the list of refusals, each
// with its reason.
import { el } from './dom.js';

const BusyAfterMs = 200;
const ProgressAfterMs = 1000;

export class Activity {
  constructor(busyMark, progress, progressLabel) {
    this.busyMark = busyMark;
    this.progress = progress;
    this.progressLabel = progressLabel;
    this.running = new Map();
    this.next = 1;
  }

  // Marks one piece of work as running; call the answer when it is done.
  begin(label = 'Working') {
    const id = this.next++;
    const started = performance.now();
    this.running.set(id, { label, started });
    const busyTimer = setTimeout(() => this.update(), BusyAfterMs);
    const progressTimer = setTimeout(() => this.update(), ProgressAfterMs);
    return () => {
      clearTimeout(busyTimer);
      clearTimeout(progressTimer);
      this.running.delete(id);
      this.update();
    };
  }

  update() {
    const now = performance.now();
    let slow = null;
    let long = null;
    for (const work of this.running.values()) {
      if (now - work.started >= BusyAfterMs) slow = slow || work;
      if (now - work.started >= ProgressAfterMs) long = long || work;
    }
    this.busyMark.hidden = !slow;
    this.busyMark.textContent = slow ? `${slow.label}…` : '';
    document.body.setAttribute('aria-busy', slow ? 'true' : 'false');
    // The server reports no progress, so long work shows a bar that runs until it is done.
    if (long) {
      this.progress.hidden = false;
      this.progress.removeAttribute('value');
      this.progressLabel.textContent = `${long.label}…`;
    } else {
      this.progress.hidden = true;
      this.progressLabel.textContent = '';
    }
  }
}

// Refusals stay listed until dismissed; the newest is announced to screen readers.
export class Messages {
  constructor(list) {
    this.list = list;
  }

  refusal(what, reason) {
    this.add('refusal', what, reason);
  }

  info(what, detail = '') {
    this.add('info', what, detail);
  }

  add(kind, what, detail) {
    const item = el(
      'li',
      { class: `message ${kind}`, role: kind === 'refusal' ? 'alert' : 'status' },
      el('strong', {}, what),
      detail ? el('span', { class: 'reason' }, detail) : null,
      el('button', { class: 'dismiss', type: 'button', 'aria-label': 'Dismiss', onclick: () => item.remove() }, '×'),
    );
    this.list.prepend(item);
    while (this.list.children.length > 5) this.list.lastChild.remove();
    if (kind === 'info') setTimeout(() => item.remove(), 6000);
  }
}
