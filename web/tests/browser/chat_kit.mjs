// What the browser tests and the latency benchmark share: the real Server and
// lanchat-web as child processes, Debian's chromium driven by puppeteer-core,
// and a plain TCP participant that speaks the wire in code page 1251.
//
// Every wait has a deadline and says what it waited for; everything started is
// stopped by stopAll().
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, accessSync, constants } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export { default as WebSocket } from 'ws';

export const DEADLINE_MS = 15000;

const started = [];

// ---- code page 1251 ----

const decoder = new TextDecoder('windows-1251');
const bytesOf = new Map();
for (let byte = 0; byte < 256; byte += 1) {
  const character = decoder.decode(Uint8Array.of(byte));
  if (!bytesOf.has(character)) bytesOf.set(character, byte);
}

export function cp1251(text) {
  return Buffer.from(Array.from(text, (c) => {
    if (!bytesOf.has(c)) throw new Error(`no code page 1251 byte for ${JSON.stringify(c)}`);
    return bytesOf.get(c);
  }));
}

export function fromCp1251(bytes) { return decoder.decode(bytes); }

// ---- waiting ----

export async function waitUntil(what, condition, deadlineMs = DEADLINE_MS) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => { setTimeout(resolve, 20); });
  }
}

// ---- programs ----

// A child process whose output is kept, so that a test can wait for a line of it.
class Program {
  constructor(name, file, args) {
    this.name = name;
    this.output = '';
    this.child = spawn(file, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => { this.child.on('exit', (code, signal) => resolve({ code, signal })); });
    for (const stream of [this.child.stdout, this.child.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => { this.output += chunk; });
    }
    started.push(this);
  }

  waitForOutput(text) {
    return waitUntil(`"${text}" from ${this.name}; it printed:\n${this.output}`, () => this.output.includes(text));
  }

  // The end of its input first (the Server's closing pause waits for a key), then
  // SIGTERM, and SIGKILL for one that is still there after the deadline.
  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return this.exited;
    this.child.stdin.end();
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), DEADLINE_MS);
    const end = await this.exited;
    clearTimeout(timer);
    return end;
  }
}

export async function startServer(binary, participants) {
  const server = new Program('Server', binary, [String(participants)]);
  await server.waitForOutput('Waiting users!');
  return server;
}

export async function startBridge(binary, listen = '127.0.0.1:2501', options = []) {
  const bridge = new Program('lanchat-web', binary, ['--listen', listen, '--server', '127.0.0.1', ...options]);
  await bridge.waitForOutput('Chat page: ');
  return bridge;
}

// ---- the browser ----

export function findChromium() {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(folder || '.', 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error('chromium is not on PATH (Debian package chromium: scripts/install-deps.sh)');
}

export async function launchBrowser() {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'lanchat-web-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root; an ordinary user keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(), ignoreDefaultArgs: true, args, pipe: true,
    defaultViewport: { width: 900, height: 700 },
  });
  started.push({ stop: async () => { await browser.close(); rmSync(profile, { recursive: true, force: true }); } });
  return browser;
}

// Cuts every page's socket to the bridge on `port` at the browser's end, as a
// network that went would (the kernel's socket destroy, ss -K: root, or a
// namespace of one's own). False where the system does not let it.
export function cutPageSockets(port = 2501) {
  const cut = spawnSync('ss', ['-K', '-t', 'dst', '127.0.0.1', 'dport', '=', `:${port}`], { encoding: 'utf8' });
  return cut.status === 0 && cut.stdout.includes(`:${port}`);
}

// ---- a plain TCP participant ----

export class TcpParticipant {
  constructor() {
    this.received = Buffer.alloc(0);
    this.ended = false;
  }

  static async join(nickname) {
    const participant = new TcpParticipant();
    await new Promise((resolve, reject) => {
      participant.socket = net.connect({ host: '127.0.0.1', port: 2500, noDelay: true }, resolve);
      participant.socket.once('error', reject);
    });
    participant.socket.on('data', (chunk) => {
      participant.received = Buffer.concat([participant.received, chunk]);
      participant.lastArrival = process.hrtime.bigint();
    });
    participant.socket.on('end', () => { participant.ended = true; });
    participant.socket.write(cp1251(nickname));
    started.push({ stop: async () => { participant.socket.destroy(); } });
    return participant;
  }

  // The roster: own index and every other participant's nickname bytes by index.
  async roster() {
    const text = await waitUntil('the roster at the TCP participant',
      () => this.received.includes(0x0a) && this.received);
    const blank = text.indexOf(0x20);
    const own = Number(text.subarray(0, blank).toString('latin1'));
    const entries = [];
    let start = blank + 1;
    for (let end = text.indexOf(0x0a, start); end >= 0; end = text.indexOf(0x0a, start)) {
      entries.push(text.subarray(start, end));
      start = end + 1;
    }
    this.received = this.received.subarray(start);
    const byIndex = new Map();
    entries.forEach((entry, k) => { byIndex.set(k < own ? k : k + 1, entry); });
    return { own, byIndex };
  }

  // The next `length` bytes received, taken off.
  async take(length) {
    await waitUntil(`${length} bytes at the TCP participant (has ${JSON.stringify(this.received.toString('latin1'))})`,
      () => this.received.length >= length);
    const bytes = this.received.subarray(0, length);
    this.received = this.received.subarray(length);
    return bytes;
  }

  say(text) { this.socket.write(cp1251(text)); }
  leave() { this.socket.end(); }
}

export async function stopAll() {
  while (started.length > 0) {
    const next = started.pop();
    try { await next.stop(); } catch { /* already gone */ }
  }
}
