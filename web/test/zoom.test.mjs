// Browser zoom on a 1366x768 screen: at 150% and 200% the page has fewer
// CSS pixels, each of more device pixels. The screen must not come out
// smaller in device pixels than at 100%, nothing may scroll, and the end's
// message stays in view. The screen's device pixels are tested in Chromium
// alone, zoomed as a whole (its emulated pixel ratios alone leave a
// canvas's device pixels at its CSS size; Firefox's zoom does the same).
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { ENGINE, Session, toWorksheet } from './support/page.mjs';

const SCREEN = { width: 1366, height: 768 };
const skip = ENGINE !== 'chromium' && 'this browser emulates no zoom that its canvas follows';

// The page at one zoom, at the worksheet.
async function openZoomed(session, zoom) {
  const tab = await session.open({
    width: Math.round(SCREEN.width / zoom),
    height: Math.round(SCREEN.height / zoom),
    deviceScaleFactor: 0,
  });
  await toWorksheet(tab);
  return tab;
}

// The terminal's size in device pixels at one zoom, with what scrolls.
async function atZoom(zoom) {
  const session = await Session.start({ scale: zoom });
  try {
    const tab = await openZoomed(session, zoom);
    const device = await tab.page.evaluate(() => {
      const canvas = document.querySelector('#terminal canvas.xterm-text-layer');
      // The canvas's own pixels, which the screen shows one for one.
      return { width: canvas.width, height: canvas.height, ratio: devicePixelRatio };
    });
    return { device, overflow: await tab.overflow(), outside: await tab.outsideView('#terminal .xterm-screen') };
  } finally {
    await session.close();
  }
}

describe('zoomed', { skip }, () => {
  let base;
  before(async () => {
    if (!skip) base = await atZoom(1);
  });

  for (const zoom of [1.5, 2]) {
    test(`at ${zoom * 100}% the screen is at least as large in device pixels as at 100%, nothing scrolling`, async () => {
      const zoomed = await atZoom(zoom);
      assert.equal(zoomed.device.ratio, zoom);
      assert.ok(
        zoomed.device.width >= base.device.width && zoomed.device.height >= base.device.height,
        `${JSON.stringify(zoomed.device)} against ${JSON.stringify(base.device)} at 100%`,
      );
      assert.deepEqual(zoomed.overflow, { width: 0, height: 0 });
      assert.deepEqual(zoomed.outside, []);
    });
  }
});

describe('zoomed to 200%', () => {
  test('after F9 the end\'s message and Start again are in view, nothing scrolling', async () => {
    const session = await Session.start({ scale: 2 });
    try {
      const tab = await openZoomed(session, 2);
      assert.equal(await tab.page.evaluate(() => devicePixelRatio), 2);
      await tab.press('F9');
      await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
      for (const selector of ['#status', '#restart']) assert.deepEqual(await tab.outsideView(selector), [], selector);
      assert.match(await tab.page.$eval('#status', (element) => element.textContent), /^The program has ended/);
      assert.deepEqual(await tab.overflow(), { width: 0, height: 0 });
    } finally {
      await session.close();
    }
  });
});
