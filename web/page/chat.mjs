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
const BRIDGE_LOST = 'Связь с сервером чата потеряна. Обновите страницу, чтобы войти снова.';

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

const socket = openSocket(onBridgeMessage, () => {
  if (phase === 'join') { show('wait'); phase = 'wait'; }
  endChat(BRIDGE_LOST);
});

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
});

$('join-form').addEventListener('submit', (event) => {
  event.preventDefault();
  if (phase !== 'join' || !characters) return;
  const nickname = nicknameInput.value;
  const fault = nicknameFault(nickname);
  if (fault) {
    $('nickname-hint').textContent = fault === 'empty' ? rules.nicknameEmpty : rules.nicknameColon;
    nicknameInput.focus();
    return;
  }
  ownNickname = nickname;
  phase = 'wait';
  $('waiting-line').textContent = '';
  show('wait');
  socket.send({ join: nickname });
});

$('say-form').addEventListener('submit', (event) => {
  event.preventDefault();
  if (phase !== 'chat' || messageInput.value.length === 0) return;
  socket.send({ say: messageInput.value });
  messageInput.value = '';
  $('message-hint').textContent = '';
  chatList.scrollToNewest();
});

$('retry-button').addEventListener('click', () => location.reload());
$('save-button').addEventListener('click',
  () => saveConversation(startedAt, ownNickname, participants.present(), transcript));
$('new-lines').addEventListener('click', () => { chatList.scrollToNewest(); messageInput.focus(); });

function addInfoLine(text) {
  const item = document.createElement('li');
  item.textContent = text;
  $('info-lines').append(item);
  $('waiting-line').textContent = text;
}

function addChatLine(message) { transcript.push(chatList.add(message)); }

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
      participants.show(message.own, message.nicknames);
      if (phase === 'wait') startChat();
      break;
    case 'line': addChatLine(message); break;
    case 'ended': endChat(null); break;
    default: break;
  }
}

nicknameInput.focus();
