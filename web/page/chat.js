// The chat page: join with a nickname, wait for the others, then chat. The bridge
// does all the talking with the Server; this page shows what it says and sends
// what the participant types (the messages are described in page_messages.h).
//
// Whatever a participant wrote is put on the page as text (textContent), never
// as markup. What a message cannot carry is refused as it is typed: a character
// that code page 1251 has not, and anything beyond the message's length (one
// character is one byte there).
'use strict';

(() => {
  const NICKNAME_EMPTY = 'Заполните поле "ник"';
  const NICKNAME_COLON = 'В нике не должно быть символа ":"';
  const PAGE_FULL = 'Все места в чате заняты.';
  const BRIDGE_LOST = 'Связь с сервером чата потеряна. Обновите страницу, чтобы войти снова.';

  const $ = (id) => document.getElementById(id);
  const views = { join: $('join-view'), wait: $('wait-view'), chat: $('chat-view') };
  const nicknameInput = $('nickname');
  const messageInput = $('message');
  const chatList = $('chat-list');
  const newLinesButton = $('new-lines');

  let characters = null;   // every character a message can hold, once the bridge has said
  // The limits, the refusals' words and the nickname colours, as the Client has them.
  let rules = {
    nicknameMax: 49, textMax: 98, palette: ['#1c63c9'], darkPalette: ['#6b9fea'],
    refusedCharacter: 'Этот символ нельзя отправить', nicknameFull: '', textFull: '',
  };
  let phase = 'join';       // join, wait, chat, ended
  let ownNickname = '';
  let participants = [];
  let unseenLines = 0;
  const transcript = [];    // every chat-list line as it is saved: time and text
  let startedAt = null;

  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/chat`);

  function show(view) {
    for (const [name, element] of Object.entries(views)) element.hidden = name !== view;
  }

  function send(message) {
    if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }

  function twoDigits(n) { return String(n).padStart(2, '0'); }
  function clock(date) {
    return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
  }

  // Keeps only what the message can carry, where the caret was, and says why
  // something went. Returns false when nothing had to go.
  function holdToLimits(input, max, fullText, hint) {
    if (!characters) return false;
    const before = Array.from(input.value);
    const caret = Array.from(input.value.slice(0, input.selectionStart ?? input.value.length)).length;
    const kept = [];
    let keptBeforeCaret = 0;
    let refusedCharacter = false;
    let cut = false;
    before.forEach((c, i) => {
      if (!characters.has(c)) { refusedCharacter = true; return; }
      if (kept.length >= max) { cut = true; return; }
      kept.push(c);
      if (i < caret) keptBeforeCaret += 1;
    });
    if (!refusedCharacter && !cut) return false;
    input.value = kept.join('');
    const position = kept.slice(0, keptBeforeCaret).join('').length;
    input.setSelectionRange(position, position);
    hint.textContent = refusedCharacter ? rules.refusedCharacter : fullText;
    return true;
  }

  nicknameInput.addEventListener('input', () => {
    if (!holdToLimits(nicknameInput, rules.nicknameMax, rules.nicknameFull, $('nickname-hint'))) {
      $('nickname-hint').textContent = '';
    }
  });
  messageInput.addEventListener('input', () => {
    if (!holdToLimits(messageInput, rules.textMax, rules.textFull, $('message-hint'))) {
      $('message-hint').textContent = '';
    }
  });

  $('join-form').addEventListener('submit', (event) => {
    event.preventDefault();
    if (phase !== 'join' || !characters) return;
    const nickname = nicknameInput.value;
    const hint = $('nickname-hint');
    if (nickname.length === 0) { hint.textContent = NICKNAME_EMPTY; nicknameInput.focus(); return; }
    if (nickname.includes(':')) { hint.textContent = NICKNAME_COLON; nicknameInput.focus(); return; }
    ownNickname = nickname;
    phase = 'wait';
    $('waiting-line').textContent = '';
    show('wait');
    send({ join: nickname });
  });

  $('say-form').addEventListener('submit', (event) => {
    event.preventDefault();
    if (phase !== 'chat' || messageInput.value.length === 0) return;
    send({ say: messageInput.value });
    messageInput.value = '';
    $('message-hint').textContent = '';
    scrollToNewest();
  });

  $('retry-button').addEventListener('click', () => location.reload());
  $('save-button').addEventListener('click', saveConversation);
  newLinesButton.addEventListener('click', () => { scrollToNewest(); messageInput.focus(); });
  chatList.addEventListener('scroll', () => { if (atNewest()) { unseenLines = 0; newLinesButton.hidden = true; } });

  function atNewest() { return chatList.scrollHeight - chatList.scrollTop - chatList.clientHeight < 8; }
  function scrollToNewest() {
    chatList.scrollTop = chatList.scrollHeight;
    unseenLines = 0;
    newLinesButton.hidden = true;
  }

  function addInfoLine(text) {
    const item = document.createElement('li');
    item.textContent = text;
    $('info-lines').append(item);
    $('waiting-line').textContent = text;
  }

  // The bridge empties a departed participant's nickname, as the Client does; the
  // list keeps it, struck through.
  const knownNicknames = [];
  function showParticipants(own, nicknames) {
    participants = nicknames;
    const list = $('participants');
    list.replaceChildren();
    nicknames.forEach((nickname, index) => {
      if (nickname !== '') knownNicknames[index] = nickname;
      const item = document.createElement('li');
      const gone = nickname === '' && index !== own;
      item.className = `${index === own ? 'own' : ''}${gone ? ' gone' : ''}`;
      if (!gone) item.style.color = colourOf(index);
      const shown = knownNicknames[index] ?? `№${index + 1}`;
      item.textContent = index === own ? `${shown} (вы)` : shown;
      list.append(item);
    });
  }

  // The nickname colour of participant `index`, in the shade that reads on the page's
  // light or dark background; set through CSSOM, which the page's policy allows.
  const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
  function colourOf(index) {
    const shades = darkScheme.matches && rules.darkPalette ? rules.darkPalette : rules.palette;
    return shades[Math.max(index, 0) % shades.length];
  }

  function addChatLine(message) {
    const followed = atNewest();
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
      nick.style.color = colourOf(message.participant);
      nick.textContent = message.nick;
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = message.text;
      content.append(nick, ': ', text);
      saved = `${message.nick}: ${message.text}`;
    }
    item.append(time, content);
    chatList.append(item);
    transcript.push(`${shownTime} ${saved}`);
    if (followed || message.role === 'own') {
      scrollToNewest();
    } else {
      unseenLines += 1;
      newLinesButton.textContent = `Новые сообщения: ${unseenLines} ↓`;
      newLinesButton.hidden = false;
    }
  }

  function startChat() {
    phase = 'chat';
    startedAt = new Date();
    show('chat');
    messageInput.focus();
  }

  function endChat(reason) {
    if (phase === 'ended') return;
    const wasChatting = phase === 'chat';
    phase = 'ended';
    if (!wasChatting) {
      if (reason) addInfoLine(reason);
      $('waiting-line').classList.add('stopped');
      $('retry-button').hidden = false;
      $('retry-button').focus();
      return;
    }
    if (reason) addChatLine({ role: 'notice', text: reason });
    messageInput.disabled = true;
    $('send-button').disabled = true;
    $('save-button').hidden = false;
    $('save-button').focus();
  }

  function saveConversation() {
    const date = startedAt ?? new Date();
    const day = `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
    const header = [
      `Чат ${day} ${clock(date)}`,
      `Ник: ${ownNickname}`,
      `Участники: ${participants.filter((n) => n !== '').join(', ')}`,
      '',
    ];
    const blob = new Blob([`${header.concat(transcript).join('\n')}\n`], { type: 'text/plain;charset=utf-8' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `chat-${day}-${twoDigits(date.getHours())}${twoDigits(date.getMinutes())}.txt`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // Why the bridge refused a nickname (the page's own checks come first).
  const refusals = { empty: NICKNAME_EMPTY, forbidden: NICKNAME_COLON };

  socket.addEventListener('message', (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    switch (message.type) {
      case 'hello':
        characters = new Set(Array.from(message.characters));
        rules = message;
        refusals['code-page'] = rules.refusedCharacter;
        refusals['too-long'] = rules.nicknameFull;
        holdToLimits(nicknameInput, rules.nicknameMax, rules.nicknameFull, $('nickname-hint'));
        break;
      case 'refused':
        if (phase === 'wait') {   // the join: back to the nickname
          phase = 'join';
          show('join');
          $('nickname-hint').textContent = refusals[message.reason] ?? rules.refusedCharacter;
          nicknameInput.focus();
        } else {
          $('message-hint').textContent = message.reason === 'too-long' ? rules.textFull : rules.refusedCharacter;
        }
        break;
      case 'full':
        if (phase === 'wait' || phase === 'join') { show('wait'); endChat(PAGE_FULL); }
        break;
      case 'info': addInfoLine(message.text); break;
      case 'failed': endChat(null); break;
      case 'title':
        document.title = message.text;
        $('chat-title').textContent = message.text;
        break;
      case 'participants':
        showParticipants(message.own, message.nicknames);
        if (phase === 'wait') startChat();
        break;
      case 'line': addChatLine(message); break;
      case 'ended': endChat(null); break;
      default: break;
    }
  });

  socket.addEventListener('close', () => {
    if (phase === 'join') { show('wait'); phase = 'wait'; }
    endChat(BRIDGE_LOST);
  });

  nicknameInput.focus();
})();
