// The page around the terminal, for everyone: its title and description,
// the screen's rows in the accessibility tree, named buttons, the copy of
// the screen as text, and the terminal kept at 80x25 whatever the window.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { COLUMNS, ROWS, golden, toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

// Every node of Chromium's full accessibility tree, as { role, name }.
async function accessibilityNodes(tab) {
  const client = await tab.page.createCDPSession();
  const { nodes } = await client.send('Accessibility.getFullAXTree');
  await client.detach();
  return nodes.filter((node) => !node.ignored).map((node) => ({ role: node.role?.value, name: node.name?.value ?? '' }));
}

describe('the page', () => {
  test('has a title and says what it is and which keys it takes', async () => {
    const tab = await openPage();
    assert.match(await tab.page.title(), /1990 US federal income tax/);
    const about = await tab.page.$eval('#about', (element) => element.textContent);
    assert.match(about, /F9/);
    assert.match(about, /F10/);
    assert.match(about, /Enter/);
  });

  test('the screen rows are in the accessibility tree, and the buttons have names', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r30000\r0\r');
    await tab.waitForGolden('regular-line-6');
    // The tree follows the screen after a render.
    const want = golden('regular-line-6').map((row) => row.trim()).filter((row) => row.includes('$3,814'));
    const deadline = Date.now() + 5000;
    let nodes = await accessibilityNodes(tab);
    while (!nodes.some((node) => node.name.trim() === want[0]) && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      nodes = await accessibilityNodes(tab);
    }
    const texts = nodes.map((node) => node.name.trim());
    assert.ok(texts.includes(want[0]), `no node reads "${want[0]}" among:\n${texts.filter(Boolean).join('\n')}`);
    assert.ok(texts.some((text) => text.includes('(R)egular or (A)mended')));
    const buttons = nodes.filter((node) => node.role === 'button').map((node) => node.name);
    for (const name of [/F9/, /F10/, /Copy the screen/]) assert.ok(buttons.some((b) => name.test(b)), `${name}: ${buttons}`);
  });

  test('the copy button copies the screen as 25 lines of 80 characters', async () => {
    const tab = await openPage();
    await tab.context.overridePermissions(tab.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await tab.waitForGolden('disclaimer');
    await tab.click('copy');
    await tab.page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent), { timeout: 5000 });
    const text = await tab.page.evaluate(() => navigator.clipboard.readText());
    assert.equal(text, `${golden('disclaimer').join('\n')}\n`);
    assert.equal(await tab.focused(), 'terminal');
  });

  for (const [width, height] of [
    [1600, 1000],
    [640, 900],
  ]) {
    test(`in a ${width}x${height} window the terminal stays 80x25 and fits`, async () => {
      const tab = await openPage({ width, height });
      await tab.waitForGolden('disclaimer');
      const box = await tab.page.evaluate(() => {
        const terminal = window.tax90Terminal;
        const rect = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
        return { cols: terminal.cols, rows: terminal.rows, right: rect.right, bottom: rect.bottom, width: rect.width };
      });
      assert.equal(box.cols, COLUMNS);
      assert.equal(box.rows, ROWS);
      assert.ok(box.right <= width && box.bottom <= height, JSON.stringify(box));
      assert.ok(box.width > width / 2, `the terminal uses the window: ${JSON.stringify(box)}`);
    });
  }

  test('the terminal fits again when the window shrinks', async () => {
    const tab = await openPage({ width: 1600, height: 1000 });
    await tab.waitForGolden('disclaimer');
    await tab.page.setViewport({ width: 700, height: 500 });
    await tab.page.waitForFunction(
      () => {
        const rect = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
        return rect.right <= 700 && rect.bottom <= 500;
      },
      { timeout: 5000 },
    );
    await tab.waitForGolden('disclaimer');
  });
});
