// The chat's lists: the chat list with its sign of unseen lines, and the
// participants. Whatever a participant wrote goes onto the page as text
// (textContent), never as markup.

function twoDigits(n) { return String(n).padStart(2, '0'); }

export function clock(date) {
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

export class ChatList {
  // colourOf(index): the nickname colour of participant `index`.
  constructor(list, newLinesButton, colourOf) {
    this.list = list;
    this.newLinesButton = newLinesButton;
    this.colourOf = colourOf;
    this.unseenLines = 0;
    list.addEventListener('scroll', () => { if (this.atNewest()) this.markSeen(); });
  }

  atNewest() { return this.list.scrollHeight - this.list.scrollTop - this.list.clientHeight < 8; }

  scrollToNewest() {
    this.list.scrollTop = this.list.scrollHeight;
    this.markSeen();
  }

  markSeen() {
    this.unseenLines = 0;
    this.newLinesButton.hidden = true;
  }

  // Shows one line message of the bridge; returns it as the transcript keeps it.
  add(message) {
    const followed = this.atNewest();
    const now = new Date();
    // The bridge's time, the same for everybody on it; the page's own for its own notices.
    const shownTime = message.time || clock(now);
    const item = document.createElement('li');
    item.className = message.role;
    const time = document.createElement('time');
    time.dateTime = now.toISOString();
    time.textContent = shownTime;
    const content = document.createElement('span');
    content.className = 'content';
    let saved;
    if (message.role === 'notice') {
      content.textContent = message.text;
      saved = message.text;
    } else {
      const nick = document.createElement('span');
      nick.className = 'nick';
      nick.style.color = this.colourOf(message.participant);
      nick.textContent = message.nick;
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = message.text;
      content.append(nick, ': ', text);
      saved = `${message.nick}: ${message.text}`;
    }
    item.append(time, content);
    this.list.append(item);
    if (followed || message.role === 'own') {
      this.scrollToNewest();
    } else {
      this.unseenLines += 1;
      this.newLinesButton.textContent = `Новые сообщения: ${this.unseenLines} ↓`;
      this.newLinesButton.hidden = false;
    }
    return `${shownTime} ${saved}`;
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
