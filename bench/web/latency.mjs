// From Enter to the text on a TCP participant's socket: typed in Debian's chromium
// and sent through lanchat-web, beside the same through the client engine (the
// Client's own sending code, driven from standard input), on one real Server, in
// turns sample by sample so that a slow spell of the shared machine falls on both.
// A third participant sends its texts to lanchat-web on a plain WebSocket, as the
// page does but without a browser: the bridge's own share.
// Then lanchat-web's processor time while nothing happens, from
// /proc/PID/task/*/schedstat, with a browser joined and with none.
//   node latency.mjs [ROUNDS] [SAMPLES]    SERVER_BINARY, BRIDGE_BINARY, ENGINE_BINARY
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import {
  TcpParticipant, WebSocket, cp1251, launchBrowser, startBridge, startServer, stopAll, waitUntil,
} from '../../web/tests/browser/chat_kit.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const SAMPLES = Number(process.argv[3] ?? 100);
const IDLE_SECONDS = 5;

function cpuNanoseconds(pid) {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    total += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
  }
  return total;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}
const median = (values) => percentile(values, 50);
const ms = (ns) => (ns / 1e6).toFixed(3);

async function main() {
  const server = await startServer(process.env.SERVER_BINARY, 4);
  const bridge = await startBridge(process.env.BRIDGE_BINARY);
  const receiver = await TcpParticipant.join('receiver');

  const engine = spawn(process.env.ENGINE_BINARY, ['engine'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let engineOutput = '';
  engine.stdout.setEncoding('utf8');
  engine.stdout.on('data', (chunk) => { engineOutput += chunk; });

  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.goto('http://127.0.0.1:2501/');
  await page.type('#nickname', 'browser');
  await page.keyboard.press('Enter');

  const socket = new WebSocket('ws://127.0.0.1:2501/chat', { origin: 'http://127.0.0.1:2501' });
  await new Promise((resolve) => { socket.on('open', resolve); });
  socket.send(JSON.stringify({ join: 'socket' }));

  const roster = await receiver.roster();
  const indexOf = (nick) => [...roster.byIndex].find(([, bytes]) => bytes.equals(cp1251(nick)))[0];
  const browserIndex = indexOf('browser');
  const engineIndex = indexOf('engine');
  const socketIndex = indexOf('socket');
  await waitUntil('the engine participant to join', () => engineOutput.includes('joined'));
  await waitUntil('the chat page', () => page.$eval('#chat-view', (e) => !e.hidden));

  // One text, and the time from its Enter to its last byte at the receiver.
  async function sample(send, index, text) {
    const line = Buffer.from(`${index}:${text}\n`);
    const start = process.hrtime.bigint();
    await send(text);
    await waitUntil(`"${line}" at the receiver`, () => receiver.received.includes(line), 10000);
    receiver.received = Buffer.alloc(0);
    return Number(receiver.lastArrival - start);
  }
  const byBrowser = async (text) => {
    await page.$eval('#message', (input, value) => { input.value = value; }, text);
    return 0;
  };
  const pressEnter = () => page.keyboard.press('Enter');
  const byEngine = (text) => { engine.stdin.write(`${text}\n`); };
  const bySocket = (text) => { socket.send(JSON.stringify({ say: text })); };

  const rows = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const browserTimes = [];
    const engineTimes = [];
    const socketTimes = [];
    for (let i = 0; i < SAMPLES; i += 1) {
      const text = `r${round}s${i}`;
      const takeBrowser = async () => {
        await byBrowser(`b${text}`);   // typed before the clock starts: only Enter is timed
        browserTimes.push(await sample(pressEnter, browserIndex, `b${text}`));
      };
      const takeEngine = async () => { engineTimes.push(await sample(byEngine, engineIndex, `e${text}`)); };
      const takeSocket = async () => { socketTimes.push(await sample(bySocket, socketIndex, `s${text}`)); };
      const turns = [takeBrowser, takeEngine, takeSocket];
      for (let k = 0; k < turns.length; k += 1) await turns[(i + k) % turns.length]();
    }
    rows.push({
      browser50: median(browserTimes), browser99: percentile(browserTimes, 99),
      engine50: median(engineTimes), engine99: percentile(engineTimes, 99),
      socket50: median(socketTimes), socket99: percentile(socketTimes, 99),
    });
  }

  console.log(`Enter to the text at a TCP participant, ${ROUNDS} rounds of ${SAMPLES} texts each way, in turns`);
  console.log('| round | browser p50 ms | p99 | socket p50 ms | p99 | engine p50 ms | p99 | '
    + 'p50 browser/engine | p99 | p50 socket/engine | p99 |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
  const ratio = (a, b) => (a / b).toFixed(2);
  rows.forEach((r, i) => {
    console.log(`| ${i + 1} | ${ms(r.browser50)} | ${ms(r.browser99)} | ${ms(r.socket50)} | ${ms(r.socket99)} | `
      + `${ms(r.engine50)} | ${ms(r.engine99)} | ${ratio(r.browser50, r.engine50)} | ${ratio(r.browser99, r.engine99)} | `
      + `${ratio(r.socket50, r.engine50)} | ${ratio(r.socket99, r.engine99)} |`);
  });
  const medianRatio = (a, b) => median(rows.map((r) => r[a] / r[b])).toFixed(2);
  console.log(`Median of the rounds' ratios: browser/engine p50 ${medianRatio('browser50', 'engine50')}, `
    + `p99 ${medianRatio('browser99', 'engine99')}; socket/engine p50 ${medianRatio('socket50', 'engine50')}, `
    + `p99 ${medianRatio('socket99', 'engine99')}`);

  // Idle: nothing is typed for a while; the Server beside it is the peer.
  async function idle(what) {
    const before = [cpuNanoseconds(bridge.child.pid), cpuNanoseconds(server.child.pid)];
    await new Promise((resolve) => { setTimeout(resolve, IDLE_SECONDS * 1000); });
    const after = [cpuNanoseconds(bridge.child.pid), cpuNanoseconds(server.child.pid)];
    console.log(`Idle ${IDLE_SECONDS} s, ${what}: lanchat-web ${((after[0] - before[0]) / 1e3).toFixed(0)} µs of CPU, `
      + `Server ${((after[1] - before[1]) / 1e3).toFixed(0)} µs`);
  }
  await idle('one browser joined');
  await page.close();
  await waitUntil('the browser to leave', () => receiver.received.includes(Buffer.from(`${browserIndex}\n`)));
  await idle('no browser');
  engine.kill();
  socket.close();
}

try {
  await main();
} finally {
  await stopAll();
}
