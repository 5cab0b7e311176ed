// Browser zoom on a 1366x768 screen: at 150% and 200% the page has fewer
// CSS pixels, each of more device pixels. The screen must not come out
// smaller in device pixels than at 100%, and nothing may scroll. Chromium
// only, zoomed as a whole (its emulated pixel ratios leave a canvas's
// device pixels at its CSS size; Firefox's the same).
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { ENGINE, Session, toWorksheet } from './support/page.mjs';

const SCREEN = { width: 1366, height: 768 };
const skip = ENGINE !== 'chromium' && 'this browser emulates no zoom that its canvas follows';

// The terminal's size in device pixels at one zoom, with what scrolls.
async function atZoom(zoom) {
  const session = await Session.start({ scale: zoom });
  try {
    const tab = await session.open({
      width: Math.round(SCREEN.width / zoom),
      height: Math.round(SCREEN.height / zoom),
      deviceScaleFactor: 0,
    });
    await toWorksheet(tab);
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
