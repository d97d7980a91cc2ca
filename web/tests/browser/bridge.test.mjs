// lanchat-web from plain sockets, against a scripted stand-in for the Server on
// port 2500 that takes connections and never sends a roster: what reaches the
// "Server" while browsers join, wait, are refused or go away.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, test } from 'node:test';
import WebSocket from 'ws';
import { cp1251, startBridge, stopAll, waitUntil } from './chat_kit.mjs';

const MAX_CLIENTS = 50;
const connections = [];   // what the stand-in took: bytes received, and whether it ended
let standIn;

before(async () => {
  standIn = net.createServer((socket) => {
    const connection = { received: Buffer.alloc(0), ended: false };
    connections.push(connection);
    socket.on('data', (chunk) => { connection.received = Buffer.concat([connection.received, chunk]); });
    socket.on('end', () => { connection.ended = true; socket.end(); });
    socket.on('error', () => { connection.ended = true; });
  });
  await new Promise((resolve) => { standIn.listen(2500, '127.0.0.1', resolve); });
  // A page that goes is given a second to come back.
  await startBridge(process.env.BRIDGE_BINARY, '127.0.0.1:2501', ['--resume-grace', '1']);
});
after(async () => {
  await stopAll();
  if (standIn.listening) standIn.close();
});

// A page's socket without the page: its messages, in order.
async function openPage() {
  const socket = new WebSocket('ws://127.0.0.1:2501/chat', { origin: 'http://127.0.0.1:2501' });
  const page = { socket, messages: [], closed: false };
  socket.on('message', (data) => page.messages.push(JSON.parse(data.toString())));
  socket.on('close', () => { page.closed = true; });
  await waitUntil('the hello', () => page.messages.some((m) => m.type === 'hello'));
  return page;
}

const lastOf = (page, type) => waitUntil(`a "${type}" message`, () => page.messages.findLast((m) => m.type === type));
const joined = () => connections.filter((c) => !c.ended).length;

test('a refused nickname sends nothing; a good one only its code page 1251 bytes', async () => {
  const page = await openPage();
  for (const [nickname, reason] of [['a:b', 'forbidden'], ['日本', 'code-page'], ['x'.repeat(50), 'too-long'], ['', 'empty']]) {
    page.messages.length = 0;
    page.socket.send(JSON.stringify({ join: nickname }));
    assert.equal((await lastOf(page, 'refused')).reason, reason, JSON.stringify(nickname));
  }
  page.messages.length = 0;
  page.socket.send(JSON.stringify({ say: 'too early' }));
  assert.equal((await lastOf(page, 'refused')).reason, 'not-now');
  assert.equal(connections.length, 0, 'nothing reached the Server');

  page.socket.send(JSON.stringify({ join: 'Анна №1' }));
  const connection = await waitUntil('the connection', () => connections[0]);
  await waitUntil('the nickname', () => connection.received.length >= cp1251('Анна №1').length);
  assert.deepEqual(connection.received, cp1251('Анна №1'), 'the nickname alone: no zero, no line feed');
  await waitUntil('the waiting line', () => page.messages.some((m) => m.text === 'Сервер продолжает искать клиентов...'));

  // Another page with the session's token takes it over, and gets what the first
  // was told; the first is told why it lost it. No second connection is made.
  const token = (await lastOf(page, 'session')).token;
  const again = await openPage();
  again.socket.send(JSON.stringify({ resume: token, after: 0 }));
  const resumed = await lastOf(again, 'resumed');
  assert.equal(resumed.nickname, 'Анна №1');
  await waitUntil('the waiting line again', () => again.messages.some((m) => m.text === 'Сервер продолжает искать клиентов...'));
  await lastOf(page, 'taken');
  await waitUntil('the first page\'s socket to close', () => page.closed);
  assert.equal(connections.length, 1, 'one connection for the participant');
  assert.equal(connection.ended, false);

  // A browser that stays away while it waits for the others leaves once the grace
  // period is over: its connection ends, and its token takes it back no more.
  again.socket.close();
  await waitUntil('the connection of the page that went to end', () => connection.ended);
  const late = await openPage();
  late.socket.send(JSON.stringify({ resume: token, after: 0 }));
  await lastOf(late, 'gone');
  late.socket.close();
});

test('never more browsers than the Server has places', async () => {
  connections.length = 0;
  const pages = [];
  for (let i = 0; i < MAX_CLIENTS; i += 1) {
    const page = await openPage();
    page.socket.send(JSON.stringify({ join: `p${i}` }));
    pages.push(page);
  }
  await waitUntil(`${MAX_CLIENTS} connections`, () => joined() === MAX_CLIENTS);

  const oneTooMany = await openPage();
  oneTooMany.socket.send(JSON.stringify({ join: 'late' }));
  await lastOf(oneTooMany, 'full');
  assert.equal(connections.length, MAX_CLIENTS, 'the page too many did not connect');

  // A place that is given back can be taken again.
  // The connections come in any order (each login has its own thread): p0's is found by its nickname.
  const first = await waitUntil('p0\'s connection with its nickname',
    () => connections.find((c) => c.received.equals(cp1251('p0'))));
  pages[0].socket.close();
  await waitUntil('p0\'s connection to end', () => first.ended);
  const next = await openPage();
  next.socket.send(JSON.stringify({ join: 'next' }));
  await waitUntil('the next connection', () => connections.length === MAX_CLIENTS + 1);
  assert.equal(joined(), MAX_CLIENTS);

  for (const page of [...pages, oneTooMany, next]) page.socket.close();
  await waitUntil('every connection to end', () => joined() === 0);
});

test('a socket that speaks no page message is refused or closed', async () => {
  const page = await openPage();
  for (const message of ['not json', '{"join": 5}', '{"join": "a", "say": "b"}', '{"shout": "x"}',
    '{"resume": "x"}', '{"say": "a", "id": "1"}']) {
    page.messages.length = 0;
    page.socket.send(message);
    assert.equal((await lastOf(page, 'refused')).reason, 'forbidden', message);
  }
  page.socket.send(Buffer.from([1, 2, 3]), { binary: true });
  await waitUntil('the socket to close on binary data', () => page.closed);
  const big = await openPage();
  big.socket.send(JSON.stringify({ say: 'x'.repeat(10000) }));
  await waitUntil('the socket to close on a message far too large', () => big.closed);
});

test('a Server that is not there is said so, and the page may try again', async () => {
  await new Promise((resolve) => { standIn.close(resolve); });
  const page = await openPage();
  page.socket.send(JSON.stringify({ join: 'Анна' }));
  await lastOf(page, 'failed');
  const lines = page.messages.filter((m) => m.type === 'info').map((m) => m.text);
  assert.equal(lines.at(-1), 'Ошибка! Неверный адрес или сервера на этом адресе не существует!', lines.join(' | '));
  page.socket.close();
});
