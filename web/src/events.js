// The server's event stream, read with fetch because EventSource cannot send the
// Authorization header. Reconnects after a second and asks for what it missed
// with Last-Event-ID.
export function listenToEvents(token, onEvent, onState = () => {}) {
  let lastId = null;
  let stopped = false;
  let controller = null;

  async function connect() {
    while (!stopped) {
      controller = new AbortController();
      try {
        const headers = { Authorization: `Bearer ${token}`, Accept: 'text/event-stream' };
        if (lastId !== null) headers['Last-Event-ID'] = lastId;
        const response = await fetch('/api/events', { headers, signal: controller.signal, cache: 'no-store' });
        // A token the server does not take will not be taken a second later either.
        if (response.status === 401 || response.status === 403) {
          onState('refused');
          return;
        }
        if (!response.ok || !response.body) throw new Error(`events answered ${response.status}`);
        onState('live');
        await readStream(response.body, (event) => {
          if (event.id !== null) lastId = event.id;
          onEvent(event);
        });
      } catch (error) {
        if (stopped) return;
        onState('offline', error);
      }
      if (!stopped) await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }

  connect();
  return () => {
    stopped = true;
    if (controller) controller.abort();
  };
}

// Server-Sent Events framing: fields up to a blank line make one event.
async function readStream(body, dispatch) {
  const reader = body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = '';
  let event = { type: 'message', data: [], id: null };
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    buffer += value;
    let newline;
    while ((newline = buffer.search(/\r\n|\r|\n/)) >= 0) {
      const line = buffer.slice(0, newline);
      buffer = buffer.slice(newline + (buffer.startsWith('\r\n', newline) ? 2 : 1));
      if (line === '') {
        if (event.data.length) dispatch({ type: event.type, data: event.data.join('\n'), id: event.id });
        event = { type: 'message', data: [], id: null };
        continue;
      }
      if (line.startsWith(':')) continue;
      const colon = line.indexOf(':');
      const field = colon < 0 ? line : line.slice(0, colon);
      let text = colon < 0 ? '' : line.slice(colon + 1);
      if (text.startsWith(' ')) text = text.slice(1);
      if (field === 'event') event.type = text;
      else if (field === 'data') event.data.push(text);
      else if (field === 'id') event.id = text;
    }
  }
}
