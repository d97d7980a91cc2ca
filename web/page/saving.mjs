// Saving the conversation: a UTF-8 text file the browser downloads, with a header
// (the start, the own nickname, the participants) and every chat-list line.
import { clock } from './chat_list.mjs';

function twoDigits(n) { return String(n).padStart(2, '0'); }

function dayOf(date) {
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

export function conversationText(startedAt, ownNickname, participants, transcript) {
  const header = [
    `Чат ${dayOf(startedAt)} ${clock(startedAt)}`,
    `Ник: ${ownNickname}`,
    `Участники: ${participants.join(', ')}`,
    '',
  ];
  return `${header.concat(transcript).join('\n')}\n`;
}

export function saveConversation(startedAt, ownNickname, participants, transcript) {
  const date = startedAt ?? new Date();
  const blob = new Blob([conversationText(date, ownNickname, participants, transcript)],
    { type: 'text/plain;charset=utf-8' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `chat-${dayOf(date)}-${twoDigits(date.getHours())}${twoDigits(date.getMinutes())}.txt`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
