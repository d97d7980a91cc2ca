// lanchat-web in a real browser: two browser participants and one plain TCP
// participant on the real Server chat in Russian both ways; what reaches the
// Server is checked byte for byte at the TCP participant, to which the Server
// relays exactly the bytes it received. SERVER_BINARY and BRIDGE_BINARY name the
// programs; LANCHAT_SCREENSHOT_DIR, when set, receives pictures of the page.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import WebSocket from 'ws';
import {
  TcpParticipant, cp1251, cutPageSockets, fromCp1251, launchBrowser, startBridge, startServer, stopAll, waitUntil,
} from './chat_kit.mjs';

const PAGE = 'http://127.0.0.1:2501';
const GRACE_S = 3;
const screenshots = process.env.LANCHAT_SCREENSHOT_DIR;

let browser;

before(async () => {
  await startServer(process.env.SERVER_BINARY, 3);
  // A short grace period: a page away for longer has left.
  await startBridge(process.env.BRIDGE_BINARY, '127.0.0.1:2501',
    ['--allow-host', 'chat.school.lan', '--resume-grace', String(GRACE_S)]);
  browser = await launchBrowser();
});
after(stopAll);

function request(method, target, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${PAGE}${target}`, { method, headers }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

// A socket's handshake as the page's would be, from wherever `origin` says: the
// HTTP status it is refused with, 101 when it opens, or what went wrong when the
// bridge gave no answer at all (the first of these counts).
function handshake(origin, target = '/chat', headers = {}) {
  return new Promise((resolve) => {
    const socket = new WebSocket(`ws://127.0.0.1:2501${target}`, { headers, ...(origin === null ? {} : { origin }) });
    socket.on('unexpected-response', (req, response) => { resolve(response.statusCode); req.destroy(); });
    socket.on('open', () => { resolve(101); socket.close(); });
    socket.on('error', (error) => { resolve(`no answer: ${error.message}`); });
  });
}

async function shot(page, name) {
  if (screenshots) await page.screenshot({ path: path.join(screenshots, `web-${name}.png`) });
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const focused = (page) => page.evaluate(() => document.activeElement?.id ?? '');
const chatLines = (page) => page.$$eval('#chat-list li', (items) => items.map((li) => ({
  role: li.className,
  nick: li.querySelector('.nick')?.textContent ?? null,
  text: li.querySelector('.text')?.textContent ?? li.querySelector('.content').textContent,
})));

const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };

async function openPage(name, viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.on('pageerror', (error) => { throw new Error(`${name}: ${error.message}`); });
  await page.goto(`${PAGE}/`);
  await waitUntil(`${name}'s page to greet`, () => page.evaluate(() => document.readyState === 'complete'));
  return page;
}

async function join(page, nickname) {
  assert.equal(await focused(page), 'nickname', 'the nickname field has the focus when the page opens');
  await page.keyboard.type(nickname);
  await page.keyboard.press('Enter');
  // The last to come sees the line only for a moment, on the way to the chat.
  await waitUntil(`${nickname}'s waiting line`, () => page.$$eval('#info-lines li',
    (items) => items.some((li) => li.textContent === 'Сервер продолжает искать клиентов...')));
}

// Waits until the page's newest chat-list line is `expected`; fails showing what it is.
async function expectLastLine(page, expected) {
  let newest = null;
  try {
    await waitUntil(JSON.stringify(expected), async () => {
      newest = (await chatLines(page)).at(-1) ?? null;
      return JSON.stringify(newest) === JSON.stringify(expected);
    });
  } catch {
    assert.deepEqual(newest, expected, 'the newest line');
  }
}

async function waitForLine(page, what, predicate) {
  return waitUntil(what, async () => (await chatLines(page)).find(predicate));
}

const SECURITY_HEADERS = ['content-security-policy', 'x-content-type-options', 'referrer-policy', 'cache-control'];

test('the page and its socket answer only what they are for, every answer with the security headers', async () => {
  const page = await request('GET', '/');
  assert.equal(page.status, 200);
  assert.match(page.headers['content-type'], /^text\/html/);
  assert.match(page.headers['content-security-policy'], /default-src 'none'/);

  for (const [method, target, headers, status] of [
    ['GET', '/', {}, 200],
    ['GET', '/nowhere', {}, 404],
    ['GET', '/../etc/passwd', {}, 404],
    ['POST', '/', {}, 405],
    ['GET', '/', { Origin: 'http://evil.example' }, 403],
    ['GET', '/chat.mjs', { Origin: 'http://127.0.0.1:2501' }, 200],
    ['GET', '/input_limits.mjs', {}, 200],
    ['GET', '/chat', {}, 400],
    ['GET', '/', { Host: 'localhost:2501' }, 200],
    ['GET', '/', { Host: 'Chat.School.LAN:2501' }, 200],
    // A page of another site whose name now resolves to this computer (DNS rebinding):
    // Host and Origin agree, but the name is not the bridge's.
    ['GET', '/', { Host: 'evil.example:2501' }, 403],
    ['GET', '/chat.mjs', { Host: 'evil.example:2501', Origin: 'http://evil.example:2501' }, 403],
  ]) {
    const what = `${method} ${target} ${JSON.stringify(headers)}`;
    const answer = await request(method, target, headers);
    assert.equal(answer.status, status, what);
    for (const header of SECURITY_HEADERS) assert.ok(answer.headers[header], `${header} missing on ${what}`);
  }

  // A socket from another site's page, from no page, from a rebinding page or on
  // another path never opens.
  for (const [origin, target, headers, status] of [
    ['http://evil.example', '/chat', {}, 403],
    [null, '/chat', {}, 403],
    ['http://evil.example:2501', '/chat', { Host: 'evil.example:2501' }, 403],
    ['http://127.0.0.1:2501', '/other', {}, 404],
    ['http://127.0.0.1:2501', '/', {}, 404],
  ]) {
    assert.equal(await handshake(origin, target, headers), status, `socket from ${origin} on ${target} ${JSON.stringify(headers)}`);
  }
});

// A raw connection to the page's port: what it received, and whether it ended.
function rawConnection(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port: 2501 }, () => {
      const connection = { socket, received: '', closed: false };
      socket.setEncoding('latin1');
      socket.on('data', (chunk) => { connection.received += chunk; });
      socket.on('close', () => { connection.closed = true; });
      socket.on('error', () => {});
      socket.write(bytes);
      resolve(connection);
    });
    socket.once('error', reject);
  });
}

test('half-sent requests are closed unanswered and keep nobody out; an open page\'s socket stays', async () => {
  const socket = new WebSocket('ws://127.0.0.1:2501/chat', { origin: 'http://127.0.0.1:2501' });
  const messages = [];
  let socketClosed = false;
  socket.on('message', (data) => messages.push(JSON.parse(data.toString())));
  socket.on('close', () => { socketClosed = true; });
  await waitUntil('the hello', () => messages.some((m) => m.type === 'hello'));

  const half = [];
  for (let i = 0; i < 200; i += 1) half.push(await rawConnection('GET / HTTP/1.1\r\nHost: 127.0.0.1:2501\r\n'));
  half.push(await rawConnection(''));   // connected, and nothing sent at all
  half.push(await rawConnection('POST / HTTP/1.1\r\nHost: 127.0.0.1:2501\r\nContent-Length: 100\r\n\r\nabc'));
  const meanwhile = await request('GET', '/');
  assert.equal(meanwhile.status, 200, 'the page loads while the half requests wait');

  await waitUntil('every half request to be closed', () => half.every((c) => c.closed));
  const answered = half.filter((c) => c.received !== '');
  assert.equal(answered.length, 0, `half requests got an answer: ${answered.map((c) => c.received).join(' | ')}`);
  assert.ok(!socketClosed, 'the page\'s socket, open for longer than the deadline, is still open');
  messages.length = 0;
  socket.send(JSON.stringify({ shout: 'x' }));
  await waitUntil('the socket to still answer', () => messages.some((m) => m.type === 'refused'));
  socket.close();
});

// A page's socket on a raw connection, once the bridge's hello has come.
async function rawSocket() {
  const connection = await rawConnection('GET /chat HTTP/1.1\r\nHost: 127.0.0.1:2501\r\n'
    + 'Origin: http://127.0.0.1:2501\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
    + 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  await waitUntil(`the hello on a raw socket (has ${JSON.stringify(connection.received)})`,
    () => connection.received.includes('"type":"hello"'));
  connection.received = '';
  return connection;
}

// A text frame from a client, masked or not.
function clientFrame(text, masked) {
  const payload = Buffer.from(text);
  const mask = Buffer.from([0x12, 0x34, 0x56, 0x78]);
  const header = Buffer.from([0x81, (masked ? 0x80 : 0) | payload.length]);
  if (!masked) return Buffer.concat([header, payload]);
  return Buffer.concat([header, mask, Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]))]);
}

test('a frame without its mask closes the socket; a masked one is answered', async () => {
  const masked = await rawSocket();
  masked.socket.write(clientFrame('{"shout":"x"}', true));
  await waitUntil(`the refusal of a masked frame (has ${JSON.stringify(masked.received)})`,
    () => masked.received.includes('"type":"refused"'));
  masked.socket.destroy();

  const unmasked = await rawSocket();
  unmasked.socket.write(clientFrame('{"shout":"x"}', false));
  await waitUntil('the socket that sent an unmasked frame to close', () => unmasked.closed);
  assert.equal(unmasked.received, '', 'nothing answers an unmasked frame');
});

test('two browsers and a TCP participant chat in Russian', async (t) => {
  const anna = await openPage('Анна');
  await shot(anna, 'join');
  await join(anna, 'Анна');
  await waitUntil('the Server\'s count', async () => (await text(anna, '#waiting-count')) === 'Пришли 1 из 3');
  await shot(anna, 'waiting');
  const tcp = await TcpParticipant.join('Тимур');
  const boris = await openPage('Борис', PHONE);   // on a phone's screen
  // The nickname's faults, in the Client's words from the bridge, and nothing sent.
  // Enter is pressed again until the bridge's hello has given the page its rules.
  await waitUntil('the empty nickname\'s hint', async () => {
    await boris.keyboard.press('Enter');
    return (await text(boris, '#nickname-hint')) === 'Заполните поле "ник"';
  });
  await boris.keyboard.type('Бо:рис');
  await boris.keyboard.press('Enter');
  assert.equal(await text(boris, '#nickname-hint'), 'В нике не должно быть символа ":"');
  await boris.$eval('#nickname', (e) => { e.value = ''; });
  await join(boris, 'Борис');

  const roster = await tcp.roster();
  const indexOf = (nickname) => [...roster.byIndex].find(([, bytes]) => bytes.equals(cp1251(nickname)))?.[0];
  const annaIndex = indexOf('Анна');
  const borisIndex = indexOf('Борис');

  await t.test('the nicknames reach the Server in code page 1251', () => {
    assert.equal(roster.byIndex.size, 2, 'nobody but the two browsers joined beside the TCP participant');
    assert.notEqual(annaIndex, undefined, 'Анна in the roster');
    assert.notEqual(borisIndex, undefined, 'Борис in the roster');
  });

  await t.test('the chat opens with the participants on top and the focus in the input', async () => {
    for (const page of [anna, boris]) {
      await waitUntil('the chat view', () => page.$eval('#chat-view', (e) => !e.hidden));
      assert.equal(await focused(page), 'message');
      const participants = await page.$$eval('#participants li', (items) => items.map((i) => i.textContent));
      assert.equal(participants.length, 3);
      assert.ok(participants.includes('Тимур'), participants.join());
    }
    assert.equal(await text(anna, '#chat-title'), 'Чат (Анна)');
  });

  await t.test('a browser\'s text reaches the Server byte for byte', async () => {
    await anna.keyboard.type('Привет всем! Как дела?');
    await anna.keyboard.press('Enter');
    const expected = Buffer.concat([Buffer.from(`${annaIndex}:`), cp1251('Привет всем! Как дела?'), Buffer.from('\n')]);
    assert.deepEqual(await tcp.take(expected.length), expected);
    await expectLastLine(anna, { role: 'own', nick: 'Анна', text: 'Привет всем! Как дела?' });
    await expectLastLine(boris, { role: 'participant', nick: 'Анна', text: 'Привет всем! Как дела?' });
    assert.equal(await anna.$eval('#message', (e) => e.value), '', 'the input is empty again');
  });

  await t.test('the TCP participant\'s Russian reaches both browsers', async () => {
    tcp.say('Здравствуйте, Анна и Борис!');
    for (const page of [anna, boris]) {
      await expectLastLine(page, { role: 'participant', nick: 'Тимур', text: 'Здравствуйте, Анна и Борис!' });
    }
  });

  await t.test('a text holding HTML shows as text', async () => {
    const markup = '<img src=x onerror="document.title=\'pwned\'"><b>жирный</b> & <script>1</script>';
    await boris.keyboard.type(markup);
    await boris.keyboard.press('Enter');
    const expected = Buffer.concat([Buffer.from(`${borisIndex}:`), cp1251(markup), Buffer.from('\n')]);
    assert.deepEqual(await tcp.take(expected.length), expected);
    const line = await waitForLine(anna, 'the markup at Анна', (l) => l.nick === 'Борис');
    assert.equal(line.text, markup);
    assert.equal(await anna.$$eval('#chat-list img, #chat-list b, #chat-list script', (e) => e.length), 0);
    assert.notEqual(await anna.title(), 'pwned');
    await shot(boris, 'phone');
    const width = await boris.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= PHONE.width, `the chat is ${width} px wide on a ${PHONE.width} px screen`);
  });

  await t.test('what the code page cannot hold, or a text too long, is refused as it is typed', async () => {
    await anna.keyboard.type('日本');
    assert.equal(await anna.$eval('#message', (e) => e.value), '');
    assert.equal(await text(anna, '#message-hint'), 'Этот символ нельзя отправить');
    await anna.keyboard.type('я'.repeat(120));
    assert.equal(await anna.$eval('#message', (e) => e.value), 'я'.repeat(98));
    assert.equal(await text(anna, '#message-hint'), 'В одно сообщение входит не больше 98 знаков');
    await anna.keyboard.press('Enter');
    const expected = Buffer.concat([Buffer.from(`${annaIndex}:`), cp1251('я'.repeat(98)), Buffer.from('\n')]);
    assert.deepEqual(await tcp.take(expected.length), expected);
  });

  await t.test('a page that skips its own checks is held to the wire\'s limits by the bridge', async () => {
    // Past the page's typing rules: the bridge refuses, and nothing reaches the Server.
    for (const value of ['x'.repeat(99), 'a\u00a0日']) {
      await anna.$eval('#message', (e, v) => { e.value = v; }, value);
      await anna.keyboard.press('Enter');
      await waitUntil('the refusal', async () => (await text(anna, '#message-hint')) !== '');
      await anna.$eval('#message-hint', (e) => { e.textContent = ''; });
    }
    await anna.keyboard.type('после');
    await anna.keyboard.press('Enter');
    const expected = Buffer.concat([Buffer.from(`${annaIndex}:`), cp1251('после'), Buffer.from('\n')]);
    assert.deepEqual(await tcp.take(expected.length), expected, 'nothing else came before it');
    await shot(anna, 'chat');
  });

  await t.test('a browser away for longer than the grace period leaves, and is told so when back', async () => {
    const wentAt = Date.now();
    await boris.setOfflineMode(true);
    await anna.setOfflineMode(true);   // cut too, Анна's page comes back at once
    assert.ok(cutPageSockets(), 'the pages\' sockets cut (ss -K)');
    await anna.setOfflineMode(false);
    assert.deepEqual(await tcp.take(borisIndex >= 10 ? 3 : 2), Buffer.from(`${borisIndex}\n`));
    const away = Date.now() - wentAt;
    assert.ok(away >= GRACE_S * 1000, `the leave came ${away} ms after the page went, before the grace period`);
    const leave = `Пользователь №${borisIndex + 1} (Борис) разорвал соединение! Осталось пользователей - 2`;
    await expectLastLine(anna, { role: 'notice', nick: null, text: leave });
    const gone = await anna.$$eval('#participants li.gone', (items) => items.length);
    assert.equal(gone, 1);
    await boris.setOfflineMode(false);
    await waitForLine(boris, 'the place is gone', (l) => l.text.startsWith('Страница была без связи слишком долго'));
    assert.equal(await boris.$eval('#message', (e) => e.disabled), true);
    assert.equal(await text(boris, '#link-line'), 'Связь потеряна, переподключаюсь…');
    assert.equal(await boris.$eval('#link-line', (e) => e.hidden), true, 'no more tries');
    await boris.close();
  });

  await t.test('at the end the conversation can be saved as a text file', async () => {
    tcp.leave();
    await waitForLine(anna, 'the end', (l) => l.text === 'В чате осталсь только вы. Для окончания работы закройте это окно!');
    await waitUntil('the save button', async () => (await focused(anna)) === 'save-button');
    assert.equal(await anna.$eval('#message', (e) => e.disabled), true);
    await shot(anna, 'ended');

    const downloads = mkdtempSync(path.join(os.tmpdir(), 'lanchat-web-downloads-'));
    try {
      const session = await anna.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await anna.keyboard.press('Enter');
      const file = await waitUntil('the saved conversation',
        () => readdirSync(downloads).find((name) => name.endsWith('.txt')));
      const saved = readFileSync(path.join(downloads, file), 'utf8');
      assert.match(file, /^chat-\d{4}-\d\d-\d\d-\d{4}\.txt$/);
      assert.match(saved, /^Чат \d{4}-\d\d-\d\d /);
      assert.match(saved, /\n\d\d:\d\d:\d\d Анна: Привет всем! Как дела\?\n/);
      assert.match(saved, /\n\d\d:\d\d:\d\d Тимур: Здравствуйте, Анна и Борис!\n/);
      assert.ok(saved.includes('Пользователь №'), saved);
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
  });
});

// Decoding check of the kit itself: the table the tests compare bytes with.
test('code page 1251 as the tests write it', () => {
  assert.deepEqual(cp1251('Привет №1'), Buffer.from([0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, 0x20, 0xb9, 0x31]));
  assert.equal(fromCp1251(Buffer.from([0xc0, 0xff])), 'Ая');
});
