// The server's API: one POST per request (or per array of requests), the answers
// as `run` writes them, and the reason of every refusal in words a person reads.
const TokenKey = 'clustrel.token';

// The token comes in the page's URL once; it is kept for this tab and taken out
// of the address bar so it does not end up in history, bookmarks or screenshots.
export function takeToken(location = window.location, storage = window.sessionStorage) {
  const url = new URL(location.href);
  const fromUrl = url.searchParams.get('token');
  if (fromUrl) {
    storage.setItem(TokenKey, fromUrl);
    url.searchParams.delete('token');
    window.history.replaceState(null, '', url.pathname + url.search + url.hash);
    return fromUrl;
  }
  return storage.getItem(TokenKey) || '';
}

// A request the server or the library refused; `reason` is what to show.
export class Refusal extends Error {
  constructor(type, reason, answer) {
    super(reason);
    this.type = type;
    this.reason = reason;
    this.answer = answer;
  }
}

const HttpReasons = {
  401: 'The server did not accept this page\'s access token. Open the address that "clx serve" printed.',
  403: 'The server refused a request from this page\'s address.',
  413: 'The request is too large for the server.',
  503: 'The server is busy; try again in a moment.',
};

// What the library or host said about a refused request: the host's error text,
// the log lines the server sent with the answer ("log"), or the plain fact.
export function reasonOf(answer) {
  const body = answer && answer.body;
  const lines = [];
  if (body && typeof body.error === 'string') lines.push(body.error);
  const log = answer && answer.log;
  if (Array.isArray(log)) for (const line of log) if (typeof line === 'string') lines.push(line);
  if (lines.length) return lines.map(cleanLogLine).join('\n');
  if (body && body.return !== undefined) return `The library refused it (status ${body.return}) and gave no further reason.`;
  return 'The library refused it and gave no further reason.';
}

// "ERROR Tollan.Clustrel: ----- [Where.What] - text" reads as "text": the
// person needs what went wrong, not where the code said it.
function cleanLogLine(line) {
  const match = /^(?:[A-Z]+ [^:]+: )?-{5} \[[^\]]*\] - (.*)$/.exec(line);
  return match ? match[1] : line.replace(/^[A-Z]+ [^:]+: /, '');
}

export class Api {
  // `activity` shows what is running (busy mark, progress); see status.js.
  constructor(token, activity) {
    this.token = token;
    this.activity = activity;
    this.onNotifications = () => {};
  }

  async post(body, label) {
    const done = this.activity.begin(label);
    try {
      let response;
      try {
        response = await fetch('/api/messages', {
          method: 'POST',
          headers: { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' },
          body: JSON.stringify(body),
        });
      } catch (error) {
        throw new Refusal(label, `The server cannot be reached (${error.message}).`, null);
      }
      const text = await response.text();
      let answer = null;
      try {
        answer = text ? JSON.parse(text) : null;
      } catch {
        answer = null;
      }
      if (!response.ok && response.status !== 400) {
        throw new Refusal(label, HttpReasons[response.status] || `The server answered ${response.status}.`, answer);
      }
      if (answer === null) throw new Refusal(label, `The server answered ${response.status} without an answer.`, null);
      for (const one of Array.isArray(answer) ? answer : [answer]) {
        if (one && Array.isArray(one.notifications)) this.onNotifications(one.notifications);
      }
      return answer;
    } finally {
      done();
    }
  }

  // One request; the answer's body on success, a Refusal otherwise.
  async send(type, request, label = type) {
    const answer = await this.post(request === undefined ? { type } : { type, request }, label);
    if (answer.status !== 'success') throw new Refusal(type, reasonOf(answer), answer);
    return answer.body;
  }

  // Several requests in one round trip, answered in order; refusals are left in
  // the answers for the caller to look at.
  async sendAll(requests, label = 'Loading') {
    if (requests.length === 0) return [];
    const answer = await this.post(requests, label);
    if (!Array.isArray(answer)) throw new Refusal(label, reasonOf(answer), answer);
    return answer;
  }
}
