// How soon a browser sees a reply that comes right after its own text, beside
// one that comes after a pause: the TCP participant answers 5 ms after the
// browser's text reaches it, or after 300 ms of quiet, in turns sample by
// sample. The time is from the reply's write on the TCP participant's socket to
// its line on the page (a MutationObserver's clock, both clocks the system's).
// A reply right after the browser's own line is where a delayed ACK and Nagle's
// rule, or any timer of the bridge, would show. Measured the same way beside
// the chat page: a WebSocket that chromium opens in a document of the bridge's
// without the page's script (the browser's network without the page's
// rendering), and a plain WebSocket from node (the bridge's share alone).
//   node reply_latency.mjs [ROUNDS] [SAMPLES]    SERVER_BINARY, BRIDGE_BINARY
import { performance } from 'node:perf_hooks';
import {
  TcpParticipant, WebSocket, launchBrowser, startBridge, startServer, stopAll, waitUntil,
} from '../../web/tests/browser/chat_kit.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const SAMPLES = Number(process.argv[3] ?? 40);
const SOON_MS = 5;
const PAUSE_MS = 300;

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const now = () => performance.timeOrigin + performance.now();
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function main() {
  await startServer(process.env.SERVER_BINARY, 4);
  await startBridge(process.env.BRIDGE_BINARY);
  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.goto('http://127.0.0.1:2501/');
  await page.type('#nickname', 'browser');
  await page.keyboard.press('Enter');
  // The bridge's icon as the document: its origin, and no script of the page's.
  const bare = await browser.newPage();
  await bare.goto('http://127.0.0.1:2501/icon.svg');
  await bare.evaluate(() => new Promise((resolve) => {
    window.arrivals = {};
    window.socket = new WebSocket('ws://127.0.0.1:2501/chat');
    window.socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.type === 'line') window.arrivals[message.text] = performance.timeOrigin + performance.now();
    };
    window.socket.onopen = () => { window.socket.send(JSON.stringify({ join: 'bare' })); resolve(); };
  }));
  const socket = new WebSocket('ws://127.0.0.1:2501/chat', { origin: 'http://127.0.0.1:2501' });
  const socketArrivals = {};
  socket.on('message', (data) => {
    const message = JSON.parse(data.toString());
    if (message.type === 'line' && !(message.text in socketArrivals)) socketArrivals[message.text] = now();
  });
  await new Promise((resolve) => { socket.on('open', resolve); });
  socket.send(JSON.stringify({ join: 'socket' }));
  const tcp = await TcpParticipant.join('tcp');
  const roster = await tcp.roster();
  const indexOf = (nick) => [...roster.byIndex].find(([, bytes]) => bytes.equals(Buffer.from(nick)))[0];
  const browserIndex = indexOf('browser');
  const socketIndex = indexOf('socket');
  const bareIndex = indexOf('bare');
  await waitUntil('the chat page', () => page.$eval('#chat-view', (e) => !e.hidden));
  await page.evaluate(() => {
    window.arrivals = {};
    new MutationObserver(() => {
      for (const li of document.querySelectorAll('#chat-list li')) {
        const text = li.querySelector('.text')?.textContent;
        if (text && !(text in window.arrivals)) window.arrivals[text] = performance.timeOrigin + performance.now();
      }
    }).observe(document.querySelector('#chat-list'), { childList: true, subtree: true });
  });

  const onPage = (text) => page.evaluate((t) => window.arrivals[t], text);
  const onSocket = (text) => socketArrivals[text];
  const onBare = (text) => bare.evaluate((t) => window.arrivals[t], text);
  async function reply(text, arrival) {
    const sent = now();
    tcp.say(text);
    return (await waitUntil(`"${text}" at its receiver`, () => arrival(text))) - sent;
  }
  async function ownTextThenReply(send, index, id, arrival) {
    await send(`o${id}`);
    const line = Buffer.from(`${index}:o${id}\n`);
    await waitUntil(`"${line}" at the TCP participant`, () => tcp.received.includes(line));
    tcp.received = Buffer.alloc(0);
    await sleep(SOON_MS);
    return reply(`soon${id}`, arrival);
  }
  const byBrowser = async (text) => {
    await page.$eval('#message', (input, value) => { input.value = value; }, text);
    await page.keyboard.press('Enter');
  };
  const bySocket = async (text) => { socket.send(JSON.stringify({ say: text })); };
  const byBare = (text) => bare.evaluate((t) => window.socket.send(JSON.stringify({ say: t })), text);
  async function pauseThenReply(id, arrival) {
    await sleep(PAUSE_MS);
    return reply(`pause${id}`, arrival);
  }

  // A tab in the background is throttled: the one measured is in front.
  async function measure(what, send, index, arrival, front = page) {
    await front.bringToFront();
    const ratios = [];
    console.log(`${what}:`);
    console.log('| round | soon p50 ms | p90 | pause p50 ms | p90 | p50 soon/pause | p90 |');
    console.log('|---|---|---|---|---|---|---|');
    for (let round = 0; round < ROUNDS; round += 1) {
      const soon = [];
      const pause = [];
      for (let i = 0; i < SAMPLES; i += 1) {
        const id = `${index}r${round}s${i}`;
        if (i % 2 === 0) {
          soon.push(await ownTextThenReply(send, index, id, arrival));
          pause.push(await pauseThenReply(id, arrival));
        } else {
          pause.push(await pauseThenReply(id, arrival));
          soon.push(await ownTextThenReply(send, index, id, arrival));
        }
      }
      const r50 = percentile(soon, 50) / percentile(pause, 50);
      const r90 = percentile(soon, 90) / percentile(pause, 90);
      ratios.push(r50);
      console.log(`| ${round + 1} | ${percentile(soon, 50).toFixed(2)} | ${percentile(soon, 90).toFixed(2)} | `
        + `${percentile(pause, 50).toFixed(2)} | ${percentile(pause, 90).toFixed(2)} | ${r50.toFixed(2)} | `
        + `${r90.toFixed(2)} |`);
    }
    console.log(`Median of the rounds' p50 ratios soon/pause: ${percentile(ratios, 50).toFixed(2)}`);
  }

  console.log(`A reply ${SOON_MS} ms after the receiver's own text against one after ${PAUSE_MS} ms of quiet, `
    + `${ROUNDS} rounds of ${SAMPLES} each, in turns`);
  await measure('Chromium, the chat page', byBrowser, browserIndex, onPage);
  await measure('Chromium, a WebSocket without the page', byBare, bareIndex, onBare, bare);
  await measure('Plain WebSocket', bySocket, socketIndex, onSocket);
  socket.close();
}

try {
  await main();
} finally {
  await stopAll();
}
