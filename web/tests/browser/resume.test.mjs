// A browser participant that loses its page for a while keeps its place: a reload
// and a 15 s offline spell while waiting and in the chat, against the real Server
// with a TCP participant beside two browsers. The TCP participant's socket shows
// what the others see: no leave, no second place. Also a late arrival, and a burst
// of texts that the page keeps bounded. SERVER_BINARY and BRIDGE_BINARY name the
// programs; LANCHAT_SCREENSHOT_DIR, when set, receives pictures of the page.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  TcpParticipant, cp1251, cutPageSockets, launchBrowser, startBridge, startServer, stopAll, waitUntil,
} from './chat_kit.mjs';

const PAGE = 'http://127.0.0.1:2501';
const OFFLINE_MS = 15000;
const MAX_SHOWN_LINES = 500;   // chat_list.mjs
const LINK_LOST = 'Связь потеряна, переподключаюсь…';
const screenshots = process.env.LANCHAT_SCREENSHOT_DIR;

let browser;

before(async () => {
  await startServer(process.env.SERVER_BINARY, 3);
  // Longer than the offline spells, shorter than the shipped one for the end's wait.
  await startBridge(process.env.BRIDGE_BINARY, '127.0.0.1:2501', ['--resume-grace', '25']);
  browser = await launchBrowser();
});
after(stopAll);

const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const shown = (page, selector) => page.$eval(selector, (e) => !e.hidden && e.getClientRects().length > 0);
const chatTexts = (page) => page.$$eval('#chat-list li', (items) => items.map((li) => li.querySelector('.content').textContent));

async function shot(page, name) {
  if (screenshots) await page.screenshot({ path: path.join(screenshots, `web-${name}.png`) });
}

async function openPage(name, viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.on('pageerror', (error) => { throw new Error(`${name}: ${error.message}`); });
  await page.goto(`${PAGE}/`);
  return page;
}

async function join(page, nickname) {
  await waitUntil(`${nickname}'s page to take the nickname`, () => page.evaluate(() => document.activeElement?.id === 'nickname'));
  await page.keyboard.type(nickname);
  await page.keyboard.press('Enter');
  // The last to come sees the line only for a moment, on the way to the chat.
  await waitUntil(`${nickname}'s waiting line`, () => page.$$eval('#info-lines li',
    (items) => items.some((li) => li.textContent === 'Сервер продолжает искать клиентов...')));
}

async function reloaded(page) {
  const started = Date.now();
  await page.reload();
  return started;
}

// The page away, then back: it tells it lost its link meanwhile and then no more.
// The browser's offline mode keeps it from coming back; the socket it has is cut
// as a lost network cuts it (chromium's offline mode leaves open sockets alone).
async function offlineSpell(page, meanwhile) {
  await page.setOfflineMode(true);
  assert.ok(cutPageSockets(), 'the page\'s socket cut (ss -K)');
  await waitUntil('the lost link shown', async () => (await shown(page, '#link-line')) && (await text(page, '#link-line')) === LINK_LOST);
  await meanwhile();
  await new Promise((resolve) => { setTimeout(resolve, OFFLINE_MS); });
  await page.setOfflineMode(false);
  await waitUntil('the link back', async () => !(await shown(page, '#link-line')), 20000);
}

async function expectNewest(page, expected) {
  let newest;
  try {
    await waitUntil(JSON.stringify(expected), async () => (newest = (await chatTexts(page)).at(-1)) === expected);
  } catch {
    assert.equal(newest, expected, 'the newest line');
  }
}

test('a page that reloads or goes offline keeps its place, its lines and its draft', async (t) => {
  const anna = await openPage('Анна');
  await join(anna, 'Анна');

  await t.test('while waiting: the counts, and a reload or an offline spell takes no second place', async () => {
    await waitUntil('the count', async () => (await text(anna, '#waiting-count')) === 'Пришли 1 из 3');
    assert.equal(await anna.evaluate(() => document.activeElement?.id), 'waiting-line', 'the focus on the waiting line');
    await reloaded(anna);
    await waitUntil('the waiting line after the reload',
      async () => (await text(anna, '#waiting-line')) === 'Сервер продолжает искать клиентов...');
    await offlineSpell(anna, async () => {});
    await waitUntil('the count after both', async () => (await text(anna, '#waiting-count')) === 'Пришли 1 из 3');
  });

  const tcp = await TcpParticipant.join('Тимур');
  const boris = await openPage('Борис', PHONE);
  await join(boris, 'Борис');
  const roster = await tcp.roster();
  const indexOf = (nickname) => [...roster.byIndex].find(([, bytes]) => bytes.equals(cp1251(nickname)))?.[0];
  const annaIndex = indexOf('Анна');

  await t.test('the chat starts with each browser once', async () => {
    assert.equal(roster.byIndex.size, 2, [...roster.byIndex.values()].map((b) => b.toString('latin1')).join());
    assert.notEqual(annaIndex, undefined);
    await waitUntil('Анна\'s chat', () => shown(anna, '#chat-view'));
  });

  await t.test('a reload in the chat: the same place, the lines of the gap, the draft', async () => {
    tcp.say('до перезагрузки');
    await expectNewest(anna, 'Тимур: до перезагрузки');
    await anna.focus('#message');
    await anna.keyboard.type('черновик');
    const started = await reloaded(anna);
    tcp.say('во время перезагрузки');
    await expectNewest(anna, 'Тимур: во время перезагрузки');
    console.log(`# resumed ${Date.now() - started} ms after the reload began`);
    const lines = await chatTexts(anna);
    assert.ok(lines.includes('Тимур: до перезагрузки'), lines.join(' | '));
    assert.equal(await anna.$eval('#message', (e) => e.value), 'черновик');
    assert.equal(await text(anna, '#participants .own'), 'Анна (вы)');
    assert.equal(await text(anna, '#chat-title'), 'Чат (Анна)');
  });

  await t.test('15 s offline in the chat: the lines of the gap, the own text sent once back', async () => {
    await anna.$eval('#message', (e) => { e.value = ''; });
    await offlineSpell(anna, async () => {
      tcp.say('пока тебя не было');
      await anna.focus('#message');
      await anna.keyboard.type('я вернулась');
      await anna.keyboard.press('Enter');
      await waitUntil('the own line pending', () => anna.$eval('#chat-list li:last-child', (e) => e.classList.contains('pending')));
      await shot(anna, 'offline');
    });
    const expected = Buffer.concat([Buffer.from(`${annaIndex}:`), cp1251('я вернулась'), Buffer.from('\n')]);
    assert.deepEqual(await tcp.take(expected.length), expected, 'the text once, and no leave before it');
    await expectNewest(anna, 'Анна: я вернулась');
    await waitUntil('the own line sent', () => anna.$eval('#chat-list li:last-child', (e) => !e.classList.contains('pending')));
    const lines = await chatTexts(anna);
    assert.equal(lines.filter((l) => l === 'Тимур: пока тебя не было').length, 1, lines.join(' | '));
    assert.equal(lines.filter((l) => l === 'Анна: я вернулась').length, 1, lines.join(' | '));
    await new Promise((resolve) => { setTimeout(resolve, 300); });
    assert.equal(tcp.received.length, 0, `nothing else reached the TCP participant: ${tcp.received.toString('latin1')}`);
    assert.equal(await boris.$$eval('#participants li.gone', (items) => items.length), 0, 'nobody left at Борис');
  });

  await t.test('a late arrival is told in words, without a button that cannot help', async () => {
    const klara = await openPage('Клара');
    await waitUntil('Клара\'s page', () => klara.evaluate(() => document.activeElement?.id === 'nickname'));
    await klara.keyboard.type('Клара');
    await klara.keyboard.press('Enter');
    await waitUntil('the words', async () => (await text(klara, '#waiting-line')).startsWith('Чат уже начался без вас'));
    assert.equal(await shown(klara, '#retry-button'), false);
    await shot(klara, 'late');
    await klara.close();
  });

  await t.test('a burst of texts is all shown and saved, and the list stays bounded', async () => {
    // 200 a second, each its own segment, as many senders would make them.
    const count = 1000;
    for (let i = 1; i <= count; i += 1) {
      tcp.say(`строка ${i}`);
      await new Promise((resolve) => { setTimeout(resolve, 5); });
    }
    for (const page of [anna, boris]) {
      await waitUntil('the last of the burst', async () => (await chatTexts(page)).at(-1)?.endsWith(`строка ${count}`));
      const shownLines = await page.$$eval('#chat-list li', (items) => items.length);
      assert.ok(shownLines <= MAX_SHOWN_LINES, `${shownLines} lines on the page`);
    }
  });

  await t.test('the list follows the newest line until its reader scrolls up, and the sign brings it back', async () => {
    const frames = () => boris.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(resolve));
    }));
    const lastInView = () => boris.evaluate(() => {
      const list = document.getElementById('chat-list').getBoundingClientRect();
      const last = document.querySelector('#chat-list li:last-child').getBoundingClientRect();
      return last.bottom <= list.bottom + 1 && last.top >= list.top;
    });
    const sign = () => shown(boris, '#new-lines');
    // The list scrolled to its newest line and shrank before that scroll was
    // reported, as when a line and a grown header come in one task.
    await boris.evaluate(() => {
      const list = document.getElementById('chat-list');
      list.scrollTop = 0;
      list.scrollTop = list.scrollHeight;
      document.querySelector('header').style.paddingBottom = '6rem';
    });
    await frames();
    tcp.say('после сдвига');
    await expectNewest(boris, 'Тимур: после сдвига');
    await waitUntil('the newest line in view', lastInView);
    assert.equal(await sign(), false, 'no sign while following');

    await boris.evaluate(() => { document.getElementById('chat-list').scrollTop -= 300; });
    await frames();
    tcp.say('пока читаю выше');
    await waitUntil('the sign', sign);
    assert.equal(await text(boris, '#new-lines'), 'Новые сообщения: 1 ↓');
    assert.equal(await lastInView(), false, 'the reader\'s place is kept');
    await boris.click('#new-lines');
    await waitUntil('the newest line in view after the sign', lastInView);
    assert.equal(await sign(), false);
    assert.equal(await boris.evaluate(() => document.activeElement?.id), 'message');
    await boris.evaluate(() => { document.querySelector('header').style.paddingBottom = ''; });
  });

  await t.test('at the end on a phone the input keeps its width and the last notice shows', async () => {
    tcp.leave();
    await anna.close();
    // Анна's page is gone: she leaves once the grace period is over; Борис is
    // then alone, and what he sees last must be in full view.
    await waitUntil('the save button', () => shown(boris, '#save-button'), 40000);
    const measure = () => boris.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, width: r.width }; };
      return {
        input: box(document.getElementById('message')).width,
        list: box(document.getElementById('chat-list')),
        last: box(document.querySelector('#chat-list li:last-child')),
        scroll: (({ scrollTop, scrollHeight, clientHeight }) => ({ scrollTop, scrollHeight, clientHeight }))(document.getElementById('chat-list')),
        sign: !document.getElementById('new-lines').hidden,
      };
    });
    // The list's batch and its scroll come within frames after the end's layout (a
    // slow machine takes several): the assertions below read it once they have come.
    let layout = await measure();
    await waitUntil('the last line in view', async () => {
      layout = await measure();
      return layout.last.bottom <= layout.list.bottom + 1 && layout.last.top >= layout.list.top;
    }, 5000).catch(() => {});
    assert.ok(layout.input > 150, `the input is ${layout.input} px wide`);
    assert.ok(layout.last.bottom <= layout.list.bottom + 1 && layout.last.top >= layout.list.top,
      `the last line (${layout.last.top}–${layout.last.bottom}) in the list (${layout.list.top}–${layout.list.bottom}); ${JSON.stringify(layout.scroll)}, sign ${layout.sign}`);
    await shot(boris, 'phone-ended');
  });
});
