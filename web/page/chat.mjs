// The chat page: join with a nickname, wait for the others, then chat. The bridge
// does all the talking with the Server; this page shows what it says and sends
// what the participant types (the messages are described in page_messages.h).
//
// What a message cannot carry is refused as it is typed (input_limits.mjs); the
// lists are chat_list.mjs, saving the conversation saving.mjs, the bridge's socket
// socket.mjs.
import { ChatList, ParticipantList } from './chat_list.mjs';
import { fitToLimits, nicknameFault } from './input_limits.mjs';
import { saveConversation } from './saving.mjs';
import { openSocket } from './socket.mjs';

const PAGE_FULL = 'Все места в чате заняты.';
const LINK_LOST = 'Связь потеряна, переподключаюсь…';
const PLACE_GONE = 'Страница была без связи слишком долго: ваше место в чате закрыто, '
  + 'и остальные участники видели, что вы вышли.';
const TAKEN_OVER = 'Этот чат открыт в другой вкладке; здесь он закрыт.';
const LATE = 'Чат уже начался без вас: в идущий чат войти нельзя. Дождитесь, когда начнётся новый, '
  + 'и обновите страницу.';
const LATE_FULL = 'Чат уже начался без вас: все, кого ждали, пришли. Дождитесь, когда начнётся новый, '
  + 'и обновите страницу.';

// What the page keeps in its own tab's storage, for a reload: the session's token,
// the draft, the texts the bridge may not have taken yet.
const stored = {
  get(key, fallback) {
    try { return JSON.parse(sessionStorage.getItem(`lanchat.${key}`)) ?? fallback; } catch { return fallback; }
  },
  set(key, value) {
    try {
      if (value === null) sessionStorage.removeItem(`lanchat.${key}`);
      else sessionStorage.setItem(`lanchat.${key}`, JSON.stringify(value));
    } catch { /* storage is full or off: only a reload loses it */ }
  },
};

const $ = (id) => document.getElementById(id);
const views = { join: $('join-view'), wait: $('wait-view'), chat: $('chat-view') };
const nicknameInput = $('nickname');
const messageInput = $('message');

let characters = null;   // every character a message can hold, once the bridge has said
// The limits, the refusals' words and the nickname colours, as the Client has them.
let rules = {
  nicknameMax: 49, textMax: 98, palette: ['#1c63c9'], darkPalette: ['#6b9fea'],
  refusedCharacter: 'Этот символ нельзя отправить', nicknameFull: '', textFull: '',
  nicknameEmpty: '', nicknameColon: '',
};
let phase = 'join';       // join, wait, chat, ended
let ownNickname = '';
let ownIndex = -1;
let token = stored.get('token', null);
let lastLine = 0;         // the number of the newest line shown
let outbox = stored.get('outbox', []);   // [{id, text}] sent, not yet back from the bridge
let nextId = stored.get('nextId', 1);
const transcript = [];    // every chat-list line as it is saved: time and text
let startedAt = null;

// The nickname colour of participant `index`, in the shade that reads on the page's
// light or dark background; set through CSSOM, which the page's policy allows.
const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
const colourOf = (index) => {
  const shades = darkScheme.matches && rules.darkPalette ? rules.darkPalette : rules.palette;
  return shades[Math.max(index, 0) % shades.length];
};
const chatList = new ChatList($('chat-list'), $('new-lines'), colourOf);
const participants = new ParticipantList($('participants'), colourOf);

messageInput.value = stored.get('draft', '');
if (token) {
  phase = 'wait';
  show('wait');
  $('waiting-line').textContent = 'Возвращаюсь в чат…';
}

const socket = openSocket({
  onOpen() {
    if (token) socket.send({ resume: token, after: lastLine });
  },
  onMessage: onBridgeMessage,
  onLost() {
    if (phase === 'join') return;   // nobody joined: the new socket is all it takes
    $('link-line').textContent = LINK_LOST;
    showLinkLine(true);
  },
});

// The line on top while the page has no socket; the page makes room for it.
function showLinkLine(lost) {
  $('link-line').hidden = !lost;
  document.body.classList.toggle('link-lost', lost);
}

function show(view) {
  for (const [name, element] of Object.entries(views)) element.hidden = name !== view;
}

// Keeps only what the message can carry, where the caret was, and says why
// something went. Returns false when nothing had to go.
function holdToLimits(input, max, fullText, hint) {
  if (!characters) return false;
  const fit = fitToLimits(input.value, input.selectionStart ?? input.value.length, characters, max);
  if (!fit) return false;
  input.value = fit.value;
  input.setSelectionRange(fit.caret, fit.caret);
  hint.textContent = fit.refusal === 'character' ? rules.refusedCharacter : fullText;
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
  stored.set('draft', messageInput.value);
});

$('join-form').addEventListener('submit', (event) => {
  event.preventDefault();
  if (phase !== 'join' || !characters) return;
  const nickname = nicknameInput.value;
  const fault = nicknameFault(nickname);
  if (fault) {
    $('nickname-hint').textContent = fault === 'empty' ? rules.nicknameEmpty : rules.nicknameColon;
    if (!token) nicknameInput.focus();
    return;
  }
  ownNickname = nickname;
  phase = 'wait';
  $('waiting-line').textContent = '';
  show('wait');
  $('waiting-line').focus();
  socket.send({ join: nickname });
});

$('say-form').addEventListener('submit', (event) => {
  event.preventDefault();
  if (phase !== 'chat' || messageInput.value.length === 0) return;
  // Kept until the bridge has it: a page without its socket sends it once back.
  const entry = { id: nextId, text: messageInput.value };
  nextId += 1;
  outbox.push(entry);
  stored.set('nextId', nextId);
  stored.set('outbox', outbox);
  chatList.addLocal(entry.id, ownNickname, ownIndex, entry.text);
  socket.send({ say: entry.text, id: entry.id });
  messageInput.value = '';
  stored.set('draft', null);
  $('message-hint').textContent = '';
  chatList.scrollToNewest();
});

$('retry-button').addEventListener('click', () => { forget(); location.reload(); });
$('save-button').addEventListener('click',
  () => saveConversation(startedAt, ownNickname, participants.present(), transcript));
$('new-lines').addEventListener('click', () => { chatList.scrollToNewest(); messageInput.focus(); });

// The session is over for this page: a reload joins afresh.
function forget() {
  token = null;
  stored.set('token', null);
  stored.set('outbox', null);
}

function addInfoLine(text) {
  const item = document.createElement('li');
  item.textContent = text;
  $('info-lines').append(item);
  $('waiting-line').textContent = text;
}

function addChatLine(message) {
  if (message.n) {
    if (message.n <= lastLine) return;   // shown before the page lost its socket
    lastLine = message.n;
  }
  if (message.id) {
    outbox = outbox.filter((entry) => entry.id > message.id);
    stored.set('outbox', outbox);
  }
  transcript.push(chatList.add(message));
}

function showWaitingCount(taken, wanted) {
  $('waiting-count').textContent = wanted > 0
    ? `Пришли ${taken} из ${wanted}`
    : `Пришли: ${taken}; сколько ждать, на сервере ещё не ввели`;
  $('waiting-count').hidden = false;
}

// Back in the session: what the bridge had not taken goes again (it drops what it has).
function onResumed(message) {
  showLinkLine(false);
  ownNickname = message.nickname;
  if (phase === 'join') { phase = 'wait'; show('wait'); }
  if (message.lines > lastLine) $('chat-list').setAttribute('aria-busy', 'true');
  const unsent = outbox.filter((entry) => entry.id > message.lastSay);
  if (lastLine === 0) for (const entry of unsent) chatList.addLocal(entry.id, ownNickname, ownIndex, entry.text);
  for (const entry of unsent) socket.send({ say: entry.text, id: entry.id });
}

function startChat() {
  phase = 'chat';
  startedAt = new Date();
  show('chat');
  messageInput.focus();
}

// The page's place is gone for good: said in words, and no new tries.
function lose(text) {
  socket.stop();
  forget();
  showLinkLine(false);
  endChat(text);
}

// canRetry: a new try can succeed (not for a chat that runs without this page).
function endChat(reason, canRetry = true) {
  if (phase === 'ended') {
    if (reason && views.chat.hidden) addInfoLine(reason);
    else if (reason) addChatLine({ role: 'notice', text: reason });
    return;
  }
  const wasChatting = phase === 'chat';
  phase = 'ended';
  if (!wasChatting) {
    // Without a line of the login's (nothing was connected) the reason is said once.
    if (reason && $('info-lines').childElementCount === 0) $('waiting-line').textContent = reason;
    else if (reason) addInfoLine(reason);
    $('waiting-line').classList.add('stopped');
    $('waiting-count').hidden = true;
    $('retry-button').hidden = !canRetry;
    if (canRetry) $('retry-button').focus();
    else $('waiting-line').focus();
    return;
  }
  if (reason) addChatLine({ role: 'notice', text: reason });
  messageInput.disabled = true;
  $('send-button').disabled = true;
  $('save-button').hidden = false;
  $('save-button').focus();
}

// Why the bridge refused a nickname (the page's own checks come first).
const refusals = {};

function onBridgeMessage(message) {
  switch (message.type) {
    case 'hello':
      characters = new Set(Array.from(message.characters));
      rules = message;
      refusals.empty = rules.nicknameEmpty;
      refusals.forbidden = rules.nicknameColon;
      refusals['code-page'] = rules.refusedCharacter;
      refusals['too-long'] = rules.nicknameFull;
      holdToLimits(nicknameInput, rules.nicknameMax, rules.nicknameFull, $('nickname-hint'));
      break;
    case 'refused':
      if (phase === 'wait') {   // the join: back to the nickname
        phase = 'join';
        show('join');
        $('nickname-hint').textContent = refusals[message.reason] ?? rules.refusedCharacter;
        if (!token) nicknameInput.focus();
      } else {
        $('message-hint').textContent = message.reason === 'too-long' ? rules.textFull : rules.refusedCharacter;
      }
      break;
    case 'full':
      if (phase === 'wait' || phase === 'join') { show('wait'); endChat(PAGE_FULL); }
      break;
    case 'session':
      token = message.token;
      stored.set('token', token);
      break;
    case 'resumed': onResumed(message); break;
    case 'gone': lose(PLACE_GONE); break;
    case 'taken': lose(TAKEN_OVER); break;
    case 'late':
      $('waiting-count').hidden = true;
      forget();
      endChat(message.live >= 0 ? LATE : LATE_FULL, false);
      break;
    case 'waiting': showWaitingCount(message.taken, message.wanted); break;
    case 'pending': chatList.markPending(message.n); break;
    case 'sent': chatList.sentAll(); break;
    case 'info': addInfoLine(message.text); break;
    case 'failed': endChat(null); break;
    case 'title':
      document.title = message.text;
      $('chat-title').textContent = message.text;
      break;
    case 'participants':
      ownIndex = message.own;
      participants.show(message.own, message.nicknames);
      if (phase === 'wait') startChat();
      break;
    case 'line': addChatLine(message); break;
    case 'ended': endChat(null); break;
    default: break;
  }
}

if (!token) nicknameInput.focus();
