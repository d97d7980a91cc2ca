// The page's one WebSocket to the bridge: JSON messages both ways (page_messages.h).
// A socket that goes is opened again by itself, with growing waits, until the page
// says it is done: the bridge keeps a joined participant's place meanwhile.

// The waits before each new try; the last one repeats.
export const RECONNECT_WAITS_MS = [300, 1000, 2000, 4000, 8000];

// handlers.onOpen(): a socket is open (the first or a new one); onMessage(message):
// every message the bridge sends, parsed (one that is no JSON is dropped);
// onLost(): the socket went, a new try follows.
export function openSocket(handlers) {
  let socket = null;
  let tries = 0;
  let timer = null;
  let done = false;

  function open() {
    timer = null;
    if (done) return;
    socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/chat`);
    const own = socket;
    own.addEventListener('open', () => { tries = 0; handlers.onOpen(); });
    own.addEventListener('message', (event) => {
      if (own !== socket) return;
      let message;
      try { message = JSON.parse(event.data); } catch { return; }
      handlers.onMessage(message);
    });
    own.addEventListener('close', () => { if (own === socket) lose(); });
  }

  // The socket is given up at once: a closing handshake cannot pass a network that is gone.
  function lose() {
    const old = socket;
    socket = null;
    old.close();
    if (done) return;
    handlers.onLost();
    timer = setTimeout(open, RECONNECT_WAITS_MS[Math.min(tries, RECONNECT_WAITS_MS.length - 1)]);
    tries += 1;
  }

  // The system knows first when the network went or came back; not every browser
  // says so by an event, so it is also looked at every second.
  let online = navigator.onLine;
  const followNetwork = () => {
    if (navigator.onLine === online) return;
    online = navigator.onLine;
    if (!online && socket) lose();
    if (online && !socket && !done) {
      clearTimeout(timer);
      open();
    }
  };
  window.addEventListener('offline', followNetwork);
  window.addEventListener('online', followNetwork);
  setInterval(followNetwork, 1000);
  open();

  return {
    isOpen() { return socket !== null && socket.readyState === WebSocket.OPEN; },
    send(message) {
      if (this.isOpen()) socket.send(JSON.stringify(message));
    },
    // No new tries from now on.
    stop() {
      done = true;
      clearTimeout(timer);
      if (socket) socket.close();
    },
  };
}
