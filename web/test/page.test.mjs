// The page around the terminal, for everyone: its title and description,
// its security policy, the screen's rows for screen readers, named buttons,
// the copy of the screen as text, Tab in and out of the screen, and the
// terminal kept at 80x25 and in view whatever the window.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { COLUMNS, ENGINE, ROWS, golden, toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);
const openWithMouse = usePage(nodeTest, { mouse: true });

const FRAME = /[\u2500-\u259f]/g;
const FRAME_CHARACTER = /[\u2500-\u259f]/;

// What a screen reader is given: in Chromium every node of its full
// accessibility tree, as { role, name }; elsewhere the terminal's rows and
// the buttons' labels as the page holds them.
async function accessibilityNodes(tab) {
  if (ENGINE === 'chromium') {
    const client = await tab.page.createCDPSession();
    const { nodes } = await client.send('Accessibility.getFullAXTree');
    await client.detach();
    return nodes.filter((node) => !node.ignored).map((node) => ({ role: node.role?.value, name: node.name?.value ?? '' }));
  }
  return tab.page.evaluate(() => [
    ...[...document.querySelectorAll('#terminal .xterm-accessibility-tree > div')].map((row) => ({ role: 'listitem', name: row.textContent })),
    ...[...document.querySelectorAll('button:not([hidden])')].map((button) => ({ role: 'button', name: button.getAttribute('aria-label') })),
  ]);
}

// Waits until a node reads `text` (trimmed); returns the texts read.
async function waitForNode(tab, text, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const texts = (await accessibilityNodes(tab)).map((node) => node.name.trim());
    if (texts.includes(text)) return texts;
    if (Date.now() > deadline) {
      assert.fail(`no node reads "${text}" within ${timeoutMs} ms, among:\n${texts.filter(Boolean).join('\n')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// A golden row as a screen reader should be given it: no frame characters.
const readRow = (row) => row.replace(FRAME, ' ').trim();

describe('the page', () => {
  test('has a title and says what it is and which keys it takes', async () => {
    const tab = await openPage();
    assert.match(await tab.page.title(), /1990 US federal income tax/);
    const about = await tab.page.$eval('#about', (element) => element.textContent);
    for (const key of [/F9/, /F10/, /Enter/, /Tab/]) assert.match(about, key);
  });

  // Each directive of the policy, with exactly the sources it may allow:
  // an inline script or style, eval, or another site's files would break it.
  test('the security policy allows the site\'s own files and nothing inline', async () => {
    const tab = await openPage();
    const policy = await tab.page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
    const directives = Object.fromEntries(
      policy.split(';').map((part) => part.trim().split(/\s+/)).filter((words) => words[0]).map(([name, ...sources]) => [name, sources.sort()]),
    );
    assert.deepEqual(directives, {
      'default-src': ["'none'"],
      'script-src': ["'self'", "'wasm-unsafe-eval'"],
      'style-src': ["'self'"],
      'connect-src': ["'self'"],
      'img-src': ["'self'"],
      'font-src': ["'self'"],
      'worker-src': ["'self'"],
      'manifest-src': ["'self'"],
      'base-uri': ["'none'"],
      'form-action': ["'none'"],
    });
    // And the browser keeps to it: an inline script does not run.
    const ran = await tab.page.evaluate(async () => {
      window.tax90Inline = false;
      const script = document.createElement('script');
      script.textContent = 'window.tax90Inline = true;';
      document.body.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return window.tax90Inline;
    });
    assert.equal(ran, false);
  });

  test('the rows are there for screen readers from the first screen, without the frame', async () => {
    const tab = await openPage();
    await tab.waitForGolden('disclaimer');
    // At once, not after the terminal's next slow update.
    const texts = await waitForNode(tab, 'DISCLAIMER', 400);
    assert.ok(texts.includes(readRow(golden('disclaimer')[9])), 'the disclaimer\'s first line of text');
    assert.deepEqual(texts.filter((text) => FRAME_CHARACTER.test(text)), [], 'frame characters are read');
  });

  test('the rows follow the screen, and the buttons have names', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r30000\r0\r');
    await tab.waitForGolden('regular-line-6');
    const want = golden('regular-line-6').map(readRow).filter((row) => row.includes('$3,814'));
    const texts = await waitForNode(tab, want[0], 5000);
    assert.ok(texts.some((text) => text.includes('(R)egular or (A)mended')));
    const buttons = (await accessibilityNodes(tab)).filter((node) => node.role === 'button').map((node) => node.name);
    for (const name of [/F9/, /F10/, /Copy the screen/, /Enter/, /Backspace/]) assert.ok(buttons.some((b) => name.test(b)), `${name}: ${buttons}`);
  });

  test('the copy button copies the screen as 25 lines of 80 characters', async () => {
    const tab = await openPage();
    if (ENGINE === 'chromium') {
      await tab.context.overridePermissions(tab.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    } else {
      // Firefox lets no page read the clipboard back: the text written is
      // taken on its way there.
      await tab.page.evaluate(() => {
        navigator.clipboard.writeText = async (text) => {
          window.tax90Copied = text;
        };
      });
    }
    await tab.waitForGolden('disclaimer');
    await tab.click('copy');
    await tab.page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent), { timeout: 5000 });
    const text = await tab.page.evaluate(() => window.tax90Copied ?? navigator.clipboard.readText());
    assert.equal(text, `${golden('disclaimer').join('\n')}\n`);
    assert.equal(await tab.focused(), 'terminal');
  });
});

describe('the keyboard alone', () => {
  test('Tab leaves the screen for the buttons, Shift+Tab comes back, each with a visible ring', async () => {
    const tab = await openPage();
    await tab.waitForGolden('disclaimer');
    const ring = (selector) =>
      tab.page.$eval(selector, (element) => {
        const style = getComputedStyle(element);
        return `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`;
      });
    // The screen's ring while it has the keyboard.
    assert.equal(await ring('#terminal'), 'solid 3px rgb(255, 255, 85)');
    const order = [];
    for (let i = 0; i < 3; i += 1) {
      await tab.press('Tab');
      order.push(await tab.focused());
      assert.equal(await ring(`#${order.at(-1)}`), 'solid 3px rgb(255, 255, 85)', `the ring of ${order.at(-1)}`);
    }
    // The buttons in the order they stand, those shown (the on-screen Enter,
    // Esc and Backspace where there is no fine pointer) before F9 and F10.
    const shown = await tab.page.$$eval('#controls button', (buttons) =>
      buttons.filter((button) => getComputedStyle(button).display !== 'none').map((button) => button.id),
    );
    assert.deepEqual(order, shown.slice(0, 3));
    assert.ok(shown.includes('f9') && shown.includes('f10'), shown.join());
    assert.match(await ring('#terminal'), /^none /, 'no ring on the screen once it has lost the keyboard');
    // Tab was no key to the program: the disclaimer still waits.
    await tab.waitForGolden('disclaimer', 0);
    await tab.page.keyboard.down('Shift');
    for (let i = 0; i < 3; i += 1) await tab.press('Tab');
    await tab.page.keyboard.up('Shift');
    assert.equal(await tab.focused(), 'terminal');
    await tab.type(' ');
    await tab.waitForGolden('introduction');
  });
});

describe('with a mouse', () => {
  const shown = (tab) =>
    tab.page.$$eval('#controls button', (buttons) =>
      buttons.filter((button) => getComputedStyle(button).display !== 'none').map((button) => button.id),
    );

  test('the on-screen Enter, Esc and Backspace stay until a key is typed, then go', async () => {
    const tab = await openWithMouse({ width: 1366, height: 768 });
    await tab.waitForGolden('disclaimer');
    assert.deepEqual(await shown(tab), ['enter', 'escape', 'backspace', 'f9', 'f10', 'copy']);
    await tab.type(' ');
    await tab.waitForGolden('introduction');
    assert.deepEqual(await shown(tab), ['f9', 'f10', 'copy']);
    assert.deepEqual(await tab.outsideView('#terminal .xterm-screen'), []);
    assert.deepEqual(await tab.overflow(), { width: 0, height: 0 });
  });

  // A convertible turned into a tablet: the mouse and its fine pointer go
  // (Chromium's touch emulation takes them away), the keyboard with them.
  test('the on-screen keys come back when the fine pointer goes', { skip: ENGINE !== 'chromium' && 'this browser cannot take its pointer away' }, async () => {
    const tab = await openWithMouse({ width: 1366, height: 768 });
    await tab.waitForGolden('disclaimer');
    await tab.type(' ');
    await tab.waitForGolden('introduction');
    assert.deepEqual(await shown(tab), ['f9', 'f10', 'copy']);
    const client = await tab.page.createCDPSession();
    await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await client.detach();
    await tab.page.waitForFunction(() => !matchMedia('(pointer: fine)').matches, { timeout: 5000 });
    await tab.page
      .waitForFunction(() => getComputedStyle(document.getElementById('enter')).display !== 'none', { timeout: 5000 })
      .catch(async () => assert.fail(`the keys shown: ${await shown(tab)}`));
    assert.deepEqual(await shown(tab), ['enter', 'escape', 'backspace', 'f9', 'f10', 'copy']);
    await tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await tab.outsideView('#terminal .xterm-screen'), []);
    assert.deepEqual(await tab.overflow(), { width: 0, height: 0 });
  });
});

describe('the page in the window', () => {
  // Desktop windows, and a narrow one with the buttons below the screen.
  for (const [width, height] of [
    [1366, 768],
    [1920, 1080],
    [640, 900],
  ]) {
    test(`in a ${width}x${height} window the 80x25 screen fills it, nothing scrolls, and the end stays in view`, async () => {
      const tab = await openPage({ width, height });
      await toWorksheet(tab);
      const box = await tab.box('#terminal .xterm-screen');
      assert.deepEqual(await tab.page.evaluate(() => [window.tax90Terminal.cols, window.tax90Terminal.rows]), [COLUMNS, ROWS]);
      assert.deepEqual(await tab.outsideView('#terminal .xterm-screen'), []);
      assert.ok(box.width > width * 0.6 || box.height > height * 0.6, `the screen uses the window: ${JSON.stringify(box)}`);
      assert.deepEqual(await tab.overflow(), { width: 0, height: 0 });
      await tab.press('F9');
      await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
      for (const selector of ['#status', '#restart']) assert.deepEqual(await tab.outsideView(selector), [], selector);
      assert.deepEqual(await tab.overflow(), { width: 0, height: 0 });
    });
  }

  test('a window made smaller and larger again leaves no scroll bars and a full-size screen', async () => {
    const tab = await openPage({ width: 1600, height: 1000 });
    await tab.waitForGolden('disclaimer');
    const settle = () => tab.page.evaluate(() => new Promise((resolve) => {
      let frames = 12;
      const next = () => (--frames === 0 ? resolve() : requestAnimationFrame(next));
      requestAnimationFrame(next);
    }));
    await settle();
    const large = await tab.box('#terminal .xterm-screen');
    for (const [width, height] of [
      [700, 500],
      [1000, 420],
      [1600, 1000],
    ]) {
      await tab.page.setViewport({ width, height });
      await settle();
      assert.deepEqual(await tab.outsideView('#terminal .xterm-screen'), [], `${width}x${height}`);
      assert.deepEqual(await tab.overflow(), { width: 0, height: 0 }, `${width}x${height}`);
    }
    const again = await tab.box('#terminal .xterm-screen');
    assert.ok(again.width >= large.width * 0.97, `back to ${again.width} from ${large.width}`);
    await tab.waitForGolden('disclaimer');
  });
});
