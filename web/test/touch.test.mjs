// The page on a phone's touch screen, upright and on its side: nothing
// wider than the view, the whole screen in view, the on-screen keys large
// enough for a finger and clear of the screen, the line being answered
// readable, and the worked example done by taps and committed text alone.
// Chromium only: Firefox emulates no touch screen.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { ENGINE, ROWS, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
// A phone's screen has three device pixels to the CSS pixel.
const openPage = usePage(nodeTest, { scale: 3 });
const skip = ENGINE !== 'chromium' && 'this browser emulates no touch screen';

const phone = (width, height) => ({ width, height, deviceScaleFactor: 0, isMobile: true, hasTouch: true });
const TOUCH_KEYS = ['enter', 'escape', 'backspace', 'f9', 'f10'];
const SCREEN = '#terminal .xterm-screen';

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Every on-screen key shown, at least 44x44 CSS pixels, in view and clear
// of the screen.
async function checkKeys(tab) {
  const screen = await tab.box(SCREEN);
  for (const key of TOUCH_KEYS) {
    const box = await tab.box(`#${key}`);
    assert.ok(box.width >= 44 && box.height >= 44, `${key} is ${box.width}x${box.height}`);
    assert.deepEqual(await tab.outsideView(`#${key}`), [], key);
    assert.ok(!overlaps(box, screen), `${key} covers the screen: ${JSON.stringify(box)} ${JSON.stringify(screen)}`);
  }
}

async function checkNothingCutOff(tab) {
  assert.deepEqual(await tab.overflow(), { width: 0, height: 0 });
  assert.deepEqual(await tab.outsideView(SCREEN), []);
  const width = await tab.page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= (await tab.page.evaluate(() => window.innerWidth)), `the page is ${width} wide`);
}

// From the disclaimer to line 6 of the worksheet: taps on the on-screen
// keys, answers committed as a phone keyboard commits them, Backspace and
// Esc on the way. Returns how often the screen's input lost the keyboard
// after the first tap on the screen (each time, a phone's soft keyboard
// would close and open again).
async function workedExampleToLine6(tab) {
  await tab.waitForGolden('disclaimer');
  await tab.tap(SCREEN);
  await tab.page.$eval('#terminal textarea', (input) => {
    window.tax90Blurs = 0;
    input.addEventListener('blur', () => {
      window.tax90Blurs += 1;
    });
  });
  await tab.tap('enter');
  await tab.waitForGolden('introduction');
  await tab.tap('enter');
  await tab.waitForGolden('worksheet');
  await tab.commit('S');
  await tab.tap('enter');
  await tab.commit('2');
  await tab.tap('enter');
  await tab.commit('3x');
  await tab.waitForText(4, 30, '? 3x');
  await tab.tap('backspace');
  await tab.waitForText(4, 30, '? 3 ');
  await tab.commit('99');
  await tab.tap('escape');
  await tab.waitForText(4, 30, '?     ');
  await tab.commit('30000');
  await tab.tap('enter');
  await tab.commit('0');
  await tab.tap('enter');
  await tab.waitForGolden('regular-line-6');
  return tab.page.evaluate(() => window.tax90Blurs);
}

describe('a phone held upright, 390x844', { skip }, () => {
  test('the whole screen across the view, the keys below it, the line being answered readable', async () => {
    const tab = await openPage(phone(390, 844));
    await tab.waitForGolden('disclaimer');
    await checkNothingCutOff(tab);
    const screen = await tab.box(SCREEN);
    assert.ok(screen.width >= 390 * 0.9, `the screen is ${screen.width} wide`);
    await checkKeys(tab);
    // A tap on the screen gives it the keyboard (opens the soft keyboard).
    await tab.page.focus('#copy');
    await tab.tap(SCREEN);
    assert.equal(await tab.focused(), 'terminal');
    // The strip: the answer being typed on line 1, and its label, in
    // letters of 12 CSS pixels or more.
    await tab.tap('enter');
    await tab.tap('enter');
    await tab.waitForGolden('worksheet');
    await tab.commit('S');
    await tab.tap('enter');
    await tab.commit('2');
    await tab.tap('enter');
    await tab.commit('300');
    await tab.waitForText(4, 30, '? 300');
    // Esc and F10 tapped step back a field, and the answer goes in again.
    await tab.tap('escape');
    await tab.tap('f10');
    await tab.waitForText(3, 30, '?       ');
    await tab.commit('2');
    await tab.tap('enter');
    await tab.commit('300');
    await tab.waitForText(4, 30, '? 300');
    const strip = await tab.page.$eval('#strip', (element) => ({
      text: element.querySelector('#answering').textContent,
      size: parseFloat(getComputedStyle(element).fontSize),
      hidden: element.hidden,
    }));
    assert.equal(strip.hidden, false);
    assert.ok(strip.size >= 12, `the strip's letters are ${strip.size} px`);
    assert.match(strip.text, /^1 Expected Gross Income\s*\? 300\s*$/);
    assert.deepEqual(await tab.outsideView('#strip'), []);
  });

  test('the worked example to line 6 by taps and committed text', async () => {
    const tab = await openPage(phone(390, 844));
    assert.equal(await workedExampleToLine6(tab), 0, 'times the soft keyboard closed');
    assert.equal(await tab.focused(), 'terminal', 'the soft keyboard stays open');
  });

  // The keyboard's word being typed, not yet committed, when an on-screen
  // key is tapped: the word goes first, whole and once.
  test('a word still being composed answers the field when Enter is tapped, and is typed before Backspace acts', async () => {
    const tab = await openPage(phone(390, 844));
    await tab.waitForGolden('disclaimer');
    await tab.tap(SCREEN);
    await tab.tap('enter');
    await tab.tap('enter');
    await tab.waitForGolden('worksheet');
    await tab.compose('S');
    await tab.tap('enter');
    await tab.waitForText(3, 30, '? ');
    assert.deepEqual(await tab.cursor(), { row: 3, column: 32 });
    await tab.compose('2');
    await tab.tap('enter');
    await tab.waitForText(3, 30, '? 2 ');
    await tab.compose('3001');
    await tab.tap('backspace');
    await tab.waitForText(4, 30, '? 300 ');
    await tab.commit('00');
    await tab.tap('enter');
    await tab.compose('0');
    await tab.tap('enter');
    await tab.waitForGolden('regular-line-6');
    // Nothing of the words comes again later.
    await new Promise((resolve) => setTimeout(resolve, 200));
    await tab.waitForGolden('regular-line-6', 0);
    assert.equal(await tab.focused(), 'terminal');
  });

  test('with the soft keyboard open (a view 480 tall) the screen and the keys are still in view', async () => {
    const tab = await openPage(phone(390, 844));
    await tab.waitForGolden('disclaimer');
    await tab.page.setViewport(phone(390, 480));
    // Once the page has fitted itself to the smaller view.
    await tab.page.waitForFunction(
      () =>
        ['#enter', '#escape', '#backspace', '#f9', '#f10', '#terminal .xterm-screen'].every(
          (selector) => document.querySelector(selector).getBoundingClientRect().bottom <= window.innerHeight,
        ),
      { timeout: 5000 },
    );
    await tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await checkNothingCutOff(tab);
    await checkKeys(tab);
  });
});

describe('a phone on its side, 844x390', { skip }, () => {
  test('the whole 80x25 in rows of 12 CSS pixels or more, the keys beside it, the worked example to line 6', async () => {
    const tab = await openPage(phone(844, 390));
    await tab.waitForGolden('disclaimer');
    await checkNothingCutOff(tab);
    const screen = await tab.box(SCREEN);
    assert.ok(screen.height / ROWS >= 12, `rows of ${screen.height / ROWS} px`);
    await checkKeys(tab);
    const enter = await tab.box('#enter');
    assert.ok(enter.left >= screen.right, 'the keys beside the screen');
    assert.equal(await workedExampleToLine6(tab), 0, 'times the soft keyboard closed');
  });
});
