// The chat's lists: the chat list with its sign of unseen lines, and the
// participants. Whatever a participant wrote goes onto the page as text
// (textContent), never as markup.

function twoDigits(n) { return String(n).padStart(2, '0'); }

export function clock(date) {
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

// The lines the page shows at most; older ones leave the page (the saved
// conversation keeps every line).
export const MAX_SHOWN_LINES = 500;

const FRAME_MS = 16;

// Lines are shown in batches, once per frame (or per 100 ms where a hidden page
// gets no frames), so that a busy chat never falls behind.
export class ChatList {
  // colourOf(index): the nickname colour of participant `index`.
  constructor(list, newLinesButton, colourOf) {
    this.list = list;
    this.newLinesButton = newLinesButton;
    this.colourOf = colourOf;
    this.unseenLines = 0;
    this.following = true;   // the list shows its newest line, and keeps doing so
    this.queue = [];
    this.scheduled = false;
    this.local = new Map();  // own lines not yet back from the bridge, by their "say" id
    this.lastFlush = -Infinity;
    this.lastTop = 0;        // where the list was when its scroll was last seen
    // Only a scroll towards the older lines stops the following: a list that shrank
    // after it was scrolled (the end's button, a participant's line wrapping) is
    // not at its newest when the scroll is reported, but nobody went anywhere.
    list.addEventListener('scroll', () => {
      if (this.atNewest()) {
        this.following = true;
        this.markSeen();
      } else if (list.scrollTop < this.lastTop) {
        this.following = false;
      }
      this.lastTop = list.scrollTop;
    });
    // A list that shrinks (a phone's keyboard, the end's button) keeps its newest line in view.
    new ResizeObserver(() => { if (this.following) this.list.scrollTop = this.list.scrollHeight; }).observe(list);
  }

  atNewest() { return this.list.scrollHeight - this.list.scrollTop - this.list.clientHeight < 8; }

  scrollToNewest() {
    this.following = true;
    this.list.scrollTop = this.list.scrollHeight;
    this.lastTop = this.list.scrollTop;
    this.markSeen();
  }

  markSeen() {
    this.unseenLines = 0;
    this.newLinesButton.hidden = true;
  }

  // Shows one line message of the bridge, in the next batch; returns it as the
  // transcript keeps it.
  add(message) {
    const shownTime = message.time || clock(new Date());
    this.later(() => this.render(message, shownTime));
    const saved = message.role === 'notice' ? message.text : `${message.nick}: ${message.text}`;
    return `${shownTime} ${saved}`;
  }

  // An own text not yet taken by the bridge: shown pending until its line comes back.
  addLocal(id, nick, participant, text) {
    this.later(() => {
      const item = this.render({ role: 'own', nick, participant, text }, clock(new Date()));
      item.classList.add('pending');
      this.local.set(id, item);
    });
  }

  // Own line `n` is not yet all sent; sentAll() ends every such mark.
  markPending(n) {
    this.later(() => { this.list.querySelector(`li[data-n="${n}"]`)?.classList.add('pending'); });
  }

  sentAll() {
    this.later(() => {
      for (const item of this.list.querySelectorAll('li.pending:not([data-local])')) item.classList.remove('pending');
    });
  }

  later(step) {
    this.queue.push(step);
    if (this.scheduled) return;
    // A line after a quiet spell is shown at once; those that follow within a frame wait for it.
    if (performance.now() - this.lastFlush > FRAME_MS) {
      this.flush();
      return;
    }
    this.scheduled = true;
    const flush = () => { if (this.scheduled) this.flush(); };
    requestAnimationFrame(flush);
    setTimeout(flush, 100);
  }

  flush() {
    this.scheduled = false;
    this.lastFlush = performance.now();
    const steps = this.queue;
    this.queue = [];
    let added = 0;
    let ownAdded = false;
    for (const step of steps) {
      const item = step();
      if (item) { added += 1; if (item.classList.contains('own')) ownAdded = true; }
    }
    while (this.list.childElementCount > MAX_SHOWN_LINES) this.list.firstElementChild.remove();
    this.list.removeAttribute('aria-busy');
    if (this.following || ownAdded) {
      // Also after a change of marks only: a line that grew keeps the newest in view.
      this.scrollToNewest();
    } else if (added > 0) {
      this.unseenLines += added;
      this.newLinesButton.textContent = `Новые сообщения: ${this.unseenLines} ↓`;
      this.newLinesButton.hidden = false;
    }
  }

  render(message, shownTime) {
    const item = document.createElement('li');
    item.className = message.role;
    if (message.n) item.dataset.n = message.n;
    const time = document.createElement('time');
    time.textContent = shownTime;
    const content = document.createElement('span');
    content.className = 'content';
    if (message.role === 'notice') {
      content.textContent = message.text;
    } else {
      const nick = document.createElement('span');
      nick.className = 'nick';
      nick.style.color = this.colourOf(message.participant);
      nick.textContent = message.nick;
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = message.text;
      content.append(nick, ': ', text);
    }
    item.append(time, content);
    // The bridge's line takes the place of the page's own: where the bridge has it,
    // after whatever reached the Server first.
    const local = message.id ? this.local.get(message.id) : null;
    if (local) {
      this.local.delete(message.id);
      local.remove();
    }
    if (!message.n) item.dataset.local = '';
    this.list.append(item);
    return item;
  }
}

// The bridge empties a departed participant's nickname, as the Client does; the
// list keeps it, struck through.
export class ParticipantList {
  constructor(list, colourOf) {
    this.list = list;
    this.colourOf = colourOf;
    this.nicknames = [];
    this.known = [];
  }

  show(own, nicknames) {
    this.nicknames = nicknames;
    this.list.replaceChildren();
    nicknames.forEach((nickname, index) => {
      if (nickname !== '') this.known[index] = nickname;
      const item = document.createElement('li');
      const gone = nickname === '' && index !== own;
      item.className = `${index === own ? 'own' : ''}${gone ? ' gone' : ''}`;
      if (!gone) item.style.color = this.colourOf(index);
      const shown = this.known[index] ?? `№${index + 1}`;
      item.textContent = index === own ? `${shown} (вы)` : shown;
      this.list.append(item);
    });
  }

  // The nicknames of those still in the chat.
  present() { return this.nicknames.filter((n) => n !== ''); }
}
