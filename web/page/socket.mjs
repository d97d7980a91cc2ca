// The page's one WebSocket to the bridge: JSON messages both ways (page_messages.h).

// Opens the socket on the page's own host; onMessage gets every message the bridge
// sends, parsed (a message that is no JSON is dropped), onClose the end.
export function openSocket(onMessage, onClose) {
  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/chat`);
  socket.addEventListener('message', (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    onMessage(message);
  });
  socket.addEventListener('close', onClose);
  return {
    send(message) {
      if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    },
  };
}
