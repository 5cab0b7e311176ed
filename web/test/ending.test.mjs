// The ends of the program and starting again: a fault report stays on the
// screen with no cursor over it, the page offers a new start (and only
// then), and the new run is a whole one on a fresh console.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

async function waitForEnd(tab) {
  await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
}

// Whether the terminal's cursor layer has anything drawn on it, once the
// frames in flight have been painted.
async function cursorDrawn(tab) {
  return tab.page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const canvas = document.querySelector('#terminal canvas.xterm-cursor-layer');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
    return false;
  });
}

const restartShown = (tab) =>
  tab.page.$eval('#restart', (button) => !button.hidden && getComputedStyle(button).display !== 'none');

describe('the end of the program', () => {
  test('an amount too large for line 1 stops with the fault report', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r1E39\r');
    await tab.waitForGolden('fault-overflow');
    await waitForEnd(tab);
    assert.equal(await restartShown(tab), true);
    assert.equal(await cursorDrawn(tab), false, 'a cursor is drawn over the ended screen');
  });

  test('Start again is offered only once the program has ended', async () => {
    const tab = await openPage();
    await tab.waitForGolden('disclaimer');
    assert.equal(await restartShown(tab), false, 'at the disclaimer');
    await tab.type(' ');
    await tab.waitForGolden('introduction');
    await tab.type(' ');
    await tab.waitForGolden('worksheet');
    assert.equal(await restartShown(tab), false, 'at the worksheet');
    assert.equal(await cursorDrawn(tab), true, 'the filing status field shows its cursor');
  });

  // A new run must not inherit the last one's console: F9 at the disclaimer
  // is any key there, as on a first run.
  test('after a fault report, the new run starts on a fresh console', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r1E39\r');
    await tab.waitForGolden('fault-overflow');
    await waitForEnd(tab);
    await tab.click('restart');
    await tab.waitForGolden('disclaimer');
    assert.equal(await tab.focused(), 'terminal');
    await tab.press('F9');
    await tab.waitForGolden('introduction');
    await tab.type(' ');
    await tab.waitForGolden('worksheet');
  });

  test('keys typed after the end change nothing, in this run or the next', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r1E39\r');
    await waitForEnd(tab);
    await tab.page.focus('#terminal textarea');
    await tab.type('Y\r');
    await tab.press('F10');
    await new Promise((resolve) => setTimeout(resolve, 200));
    await tab.waitForGolden('fault-overflow', 0);
    // Held over, those keys would take the new run past its disclaimer.
    await tab.click('restart');
    await tab.waitForGolden('disclaimer');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await tab.waitForGolden('disclaimer', 0);
  });

  test('starting again after F9 runs the whole program anew, keyboard on the terminal', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.press('F9'); // typed "Q" into the filing status
    await waitForEnd(tab);
    assert.equal(await tab.focused(), 'restart', 'the offer to start again has the keyboard');
    await tab.click('restart');
    await tab.waitForGolden('disclaimer');
    assert.equal(await tab.focused(), 'terminal');
    assert.equal(await tab.programState(), 'running');
    assert.equal(await tab.page.$eval('#restart', (button) => button.hidden), true);
    // The new run goes the whole way: a fault report ends it, and it can be
    // started again after that too.
    await toWorksheet(tab);
    await tab.type('S\r2\r1E39\r');
    await tab.waitForGolden('fault-overflow');
    await waitForEnd(tab);
    await tab.click('restart');
    await tab.waitForGolden('disclaimer');
  });
});
