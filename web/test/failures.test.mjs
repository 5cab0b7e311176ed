// The page where things go wrong: a paste far longer than any answer, the
// program stopping on an error, hosts that serve the program otherwise,
// and browsers that cannot run it.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as nodeTest from 'node:test';
import { ENGINE, SITE, Session, WAIT_MS, toWorksheet, usePage } from './support/page.mjs';
import { serveSite } from './support/server.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

const MEGABYTE = 1024 * 1024;

// Makes the program abort (as its abort() does) when it next takes input
// once window.tax90AbortAtInput is set: the program's calls to the page are
// wrapped as its WebAssembly is instantiated.
function abortAtInput() {
  const wrap = (imports) => {
    for (const functions of Object.values(imports)) {
      const abort = Object.values(functions).find((f) => typeof f === 'function' && f.name === '_abort');
      for (const [key, f] of Object.entries(functions)) {
        if (typeof f !== 'function' || f.name !== 'page_take_input') continue;
        functions[key] = (...args) => {
          if (window.tax90AbortAtInput) {
            window.tax90AbortAtInput = false;
            abort();
          }
          return f(...args);
        };
      }
    }
    return imports;
  };
  const { instantiate, instantiateStreaming } = WebAssembly;
  WebAssembly.instantiate = (source, imports) => instantiate(source, wrap(imports));
  WebAssembly.instantiateStreaming = (source, imports) => instantiateStreaming(source, wrap(imports));
}

const status = (tab) => tab.page.$eval('#status', (element) => element.textContent);
const shown = (tab, selector) =>
  tab.page.$eval(selector, (element) => !element.hidden && getComputedStyle(element).display !== 'none');

describe('a long paste', () => {
  test('4 MB pasted into a field is read a piece at a time, the page taking its turns, and the program carries on', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    // Characters no key stands for (the program drops them, so that it
    // reads 4 MB quickly), then the filing status and Enter.
    await tab.page.evaluate((size) => {
      const terminal = window.tax90Terminal;
      const write = terminal.write.bind(terminal);
      let frames = 0;
      terminal.write = (data, done) => {
        frames += 1;
        return write(data, done);
      };
      terminal.paste(`${'\u{1F600}'.repeat(size / 4)}S\r`);
      // The page's next turn, asked for just after the paste.
      const channel = new MessageChannel();
      window.tax90Turn = new Promise((resolve) => {
        channel.port1.onmessage = () => resolve(frames);
      });
      channel.port2.postMessage(null);
    }, 4 * MEGABYTE);
    const atTurn = await tab.page.evaluate(() => window.tax90Turn);
    assert.equal(await tab.programState(), 'running', await status(tab));
    assert.equal(atTurn, 0, 'the page had no turn until the program had read the whole paste');
    await tab.waitForText(2, 30, '? S', WAIT_MS * 3);
    await tab.waitForText(3, 30, '? ');
    assert.equal(await tab.programState(), 'running');
    await tab.type('2\r');
    await tab.waitForText(4, 30, '? ');
  });
});

describe('the program stopping on an error', () => {
  test('the page says so, offers Start again, and the program starts anew', async () => {
    const tab = await openPage(undefined, { beforeLoad: abortAtInput });
    await toWorksheet(tab);
    await tab.page.evaluate(() => {
      window.tax90AbortAtInput = true;
    });
    await tab.type('S');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'stopped', { timeout: WAIT_MS });
    assert.match(await status(tab), /^The program stopped on an error\. Start again to make another estimate\.$/);
    assert.equal(await shown(tab, '#restart'), true);
    assert.equal(await shown(tab, '#f9'), false, 'the program\'s keys are still shown');
    assert.equal(await tab.focused(), 'restart');
    await tab.press('Enter');
    await tab.waitForGolden('disclaimer');
    assert.equal(await tab.programState(), 'running');
    assert.equal(await status(tab), '');
    await tab.type(' ');
    await tab.waitForGolden('introduction');
  });
});

describe('hosts that serve the program otherwise', () => {
  test('sent as application/octet-stream, the program runs all the same', async () => {
    const server = await serveSite(SITE, {}, { types: { '.wasm': 'application/octet-stream' } });
    try {
      const tab = await openPage(undefined, { url: server.url });
      await toWorksheet(tab);
    } finally {
      await server.close();
    }
  });

  test('missing, the page says the program could not be loaded', async () => {
    const root = mkdtempSync(join(tmpdir(), 'tax90-site-'));
    cpSync(SITE, root, { recursive: true });
    rmSync(join(root, 'tax90_program.wasm'));
    const server = await serveSite(root);
    try {
      const tab = await openPage(undefined, { url: server.url, running: false });
      await tab.page.waitForFunction(() => document.body.dataset.program === 'failed', { timeout: WAIT_MS });
      assert.match(await status(tab), /^The program could not be loaded: .*tax90_program\.wasm: 404/);
    } finally {
      await server.close();
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('browsers that cannot run it', () => {
  // What the page shows: the message's text and whether all of it is in
  // view, and the buttons that are displayed.
  const shownInstead = (tab, selector) =>
    tab.page.evaluate((selector) => {
      const message = document.querySelector(selector);
      const box = message.getBoundingClientRect();
      const buttons = [...document.querySelectorAll('button')].filter((button) => button.getClientRects().length > 0);
      return {
        text: message.textContent,
        inView: box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth,
        buttons: buttons.map((button) => button.id),
      };
    }, selector);

  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 390, height: 844 },
  ]) {
    test(`without WebAssembly the page says so, in view, and shows no keys (${viewport.width}x${viewport.height})`, async () => {
      const tab = await openPage(viewport, {
        running: false,
        beforeLoad: () => {
          delete window.WebAssembly;
        },
      });
      await tab.page.waitForFunction(() => document.body.dataset.program === 'unsupported', { timeout: WAIT_MS });
      const shownThere = await shownInstead(tab, '#status');
      assert.match(shownThere.text, /cannot run tax90: it needs WebAssembly/);
      assert.equal(shownThere.inView, true, 'the message is out of view');
      assert.deepEqual(shownThere.buttons, []);
      assert.deepEqual(tab.errors, []);
    });

    test(`without JavaScript the page says so, in view, and shows no keys (${viewport.width}x${viewport.height})`, async () => {
      // Firefox turns JavaScript off for a whole browser, Chromium for a page.
      const session = ENGINE === 'firefox' ? await Session.start({ javaScript: false }) : null;
      try {
        const tab = await (session ? session.open(viewport, { running: false }) : openPage(viewport, { running: false, javaScript: false }));
        const shownThere = await shownInstead(tab, '.missing');
        assert.match(shownThere.text, /cannot run tax90: it needs JavaScript/);
        assert.equal(shownThere.inView, true, 'the message is out of view');
        assert.deepEqual(shownThere.buttons, []);
      } finally {
        await session?.close();
      }
    });
  }
});
