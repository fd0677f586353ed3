// The batches of a manual group: each add that went into a hidden child group
// (labelled "Hidden", no code) is one batch, numbered by that group's priority,
// and is taken back by deleting it with its number. An add straight into the
// group links its members with a priority of their own: those links are one
// batch, taken back by that priority.
import { el, replaceChildren } from './dom.js';

// The batches added straight into the group, from its member links.
async function directBatches(api, group) {
  const body = await api.send('Host.Members', { id: group.id }, 'Reading batches');
  const byPriority = new Map();
  for (const member of body.members) {
    if (!byPriority.has(member.priority)) byPriority.set(member.priority, []);
    byPriority.get(member.priority).push(Number(member.id));
  }
  return [...byPriority].map(([priority, members]) => ({ id: null, priority, size: members.length, members, hidden: false }));
}

// Every batch of `group`, the latest first.
export async function readBatches(api, group) {
  const [direct, hidden] = await Promise.all([directBatches(api, group), hiddenBatches(api, group)]);
  return direct.concat(hidden).sort((a, b) => b.priority - a.priority || a.hidden - b.hidden);
}

// The hidden batch groups directly below `group`, each with its members: the
// descendants document lists the subtree depth first, so an entry belongs to
// `group` itself when no earlier entry's subtree covers it.
export async function hiddenBatches(api, group) {
  const below = await api.send('Clx.Query.GetCustomGroupFolders', { ObjectId: group.id }, 'Reading batches');
  const entries = below.data;
  if (entries.length === 0) return [];
  const sizes = await api.sendAll(
    entries.map((entry) => ({ type: 'Clx.Query.GetCustomGroupFolders', request: { ObjectId: Number(entry.ObjectId) } })),
    'Reading batches',
  );
  const direct = [];
  for (let i = 0; i < entries.length; ) {
    direct.push(entries[i]);
    const subtree = sizes[i].status === 'success' ? sizes[i].body.data.length : 0;
    i += 1 + subtree;
  }
  const hidden = direct.filter((entry) => entry.Name === 'Hidden');
  if (hidden.length === 0) return [];
  const answers = await api.sendAll(
    hidden.flatMap((entry) => [
      { type: 'Clx.Query.GetCustomGroupInfo', request: { id: Number(entry.ObjectId) } },
      { type: 'Clx.Query.GetCustomGroupElements', request: { ObjectId: entry.ObjectId } },
    ]),
    'Reading batches',
  );
  return hidden
    .map((entry, index) => {
      const info = answers[2 * index];
      const elements = answers[2 * index + 1];
      if (info.status !== 'success' || info.body.type !== 'manualClx') return null;
      const members = elements.status === 'success' ? elements.body.data.map((member) => Number(member.ObjectId)) : [];
      return { id: Number(entry.ObjectId), priority: info.body.priority, size: members.length, members, hidden: true };
    })
    .filter(Boolean);
}

export function renderBatches(container, batches, takeBack) {
  if (batches.length === 0) {
    replaceChildren(container, el('p', { class: 'hint' }, 'No batches: elements added as a batch can be taken back here.'));
    return;
  }
  replaceChildren(
    container,
    el(
      'table',
      { class: 'batches', 'aria-label': 'Batches' },
      el('thead', {}, el('tr', {}, el('th', {}, 'Batch'), el('th', {}, 'Elements'), el('th', {}, ''))),
      el(
        'tbody',
        {},
        batches.map((batch) =>
          el(
            'tr',
            { class: batch.hidden ? 'hidden-batch' : 'direct-batch', 'data-priority': batch.priority },
            el('td', { class: 'num', title: batch.hidden ? 'hidden batch' : 'added straight into the group' }, `#${batch.priority}`),
            el('td', { class: 'num' }, String(batch.size)),
            el(
              'td',
              {},
              el(
                'button',
                { type: 'button', onclick: () => takeBack(batch), 'aria-label': `Take back batch ${batch.priority}` },
                'Take back',
              ),
            ),
          ),
        ),
      ),
    ),
  );
}
