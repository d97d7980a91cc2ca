// What a held session costs and how fast a page comes back to it.
//
// 1. The time from a reload's start to the page back in its chat (its participants
//    shown and a line sent during the reload on the page), in turns with the
//    reload of a page that holds no session (to its nickname field), its peer.
// 2. The bridge's resident memory with no sessions, and with HELD pages that
//    joined, were sent MAX_KEPT_LINES lines each and went away (held for their
//    grace period): the difference per held session.
//   node bench/web/resume.mjs [ROUNDS] [HELD]   (SERVER_BINARY, BRIDGE_BINARY)
import { readFileSync } from 'node:fs';
import {
  TcpParticipant, WebSocket, launchBrowser, startBridge, startServer, stopAll, waitUntil,
} from '../../web/tests/browser/chat_kit.mjs';

const ROUNDS = Number(process.argv[2] ?? 10);
const HELD = Number(process.argv[3] ?? 48);
const KEPT_LINES = 1000;   // MAX_KEPT_LINES in web/browser_session.h
const PAGE = 'http://127.0.0.1:2501/';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

async function resumeTimes() {
  await startServer(process.env.SERVER_BINARY, 2);
  await startBridge(process.env.BRIDGE_BINARY);
  const browser = await launchBrowser();
  const tcp = await TcpParticipant.join('Тимур');
  const page = await browser.newPage();
  await page.goto(PAGE);
  await waitUntil('the nickname field', () => page.evaluate(() => document.activeElement?.id === 'nickname'));
  await page.keyboard.type('Анна');
  await page.keyboard.press('Enter');
  await tcp.roster();
  await waitUntil('the chat', () => page.$eval('#chat-view', (e) => !e.hidden));
  const fresh = await browser.newPage();
  await fresh.goto(PAGE);

  const resumed = [];
  const loaded = [];
  for (let round = 1; round <= ROUNDS; round += 1) {
    // The tab in front: a hidden one shows its lines only once a second.
    await page.bringToFront();
    let start = Date.now();
    await page.reload({ waitUntil: 'domcontentloaded' });
    tcp.say(`строка ${round}`);
    await waitUntil('the line after the reload', () => page.$$eval('#chat-list li .text',
      (items, expected) => items.some((i) => i.textContent === expected), `строка ${round}`));
    resumed.push(Date.now() - start);
    await fresh.bringToFront();
    start = Date.now();
    await fresh.reload({ waitUntil: 'domcontentloaded' });
    await waitUntil('the nickname field', () => fresh.evaluate(() => document.activeElement?.id === 'nickname'));
    loaded.push(Date.now() - start);
  }
  await stopAll();
  return { resumed: median(resumed), loaded: median(loaded) };
}

async function heldMemory() {
  await startServer(process.env.SERVER_BINARY, HELD + 1);
  const bridge = await startBridge(process.env.BRIDGE_BINARY);
  await pause(500);
  const none = rssKiB(bridge.child.pid);
  const pages = [];
  for (let i = 0; i < HELD; i += 1) {
    const socket = new WebSocket('ws://127.0.0.1:2501/chat', { origin: 'http://127.0.0.1:2501' });
    const page = { socket, lines: 0 };
    socket.on('message', (data) => { if (JSON.parse(data.toString()).type === 'line') page.lines += 1; });
    await new Promise((resolve) => { socket.on('open', resolve); });
    socket.send(JSON.stringify({ join: `p${i}` }));
    pages.push(page);
  }
  const tcp = await TcpParticipant.join('Тимур');
  await tcp.roster();
  for (let i = 1; i <= KEPT_LINES; i += 1) {
    tcp.say(`строка ${i} `.padEnd(90, 'я'));
    await pause(4);   // each text its own segment, as the Server reads one text a receive
  }
  await waitUntil('every line at every page', () => pages.every((p) => p.lines >= KEPT_LINES), 60000);
  for (const page of pages) page.socket.close();
  await pause(1000);
  const held = rssKiB(bridge.child.pid);
  await stopAll();
  return { none, held };
}

const times = await resumeTimes();
console.log(`reload back in the chat: ${times.resumed} ms; reload of a page without a session: ${times.loaded} ms`
  + ` (medians of ${ROUNDS}, ratio ${(times.resumed / times.loaded).toFixed(2)})`);
const memory = await heldMemory();
console.log(`bridge RSS: ${memory.none} KiB with no session, ${memory.held} KiB with ${HELD} held sessions`
  + ` of ${KEPT_LINES} kept lines each: ${((memory.held - memory.none) / HELD).toFixed(0)} KiB per held session`);
