// The page on a phone's touch screen, upright and on its side: nothing
// wider than the view, the whole screen in view, the on-screen keys large
// enough for a finger and clear of the screen in every view down to a phone
// on its side with its keyboard open, the line being answered and the
// worksheet so far readable, a pinch zoom that magnifies, a word being
// composed committed by a tapped key, the end in view, and the worked
// example done by taps and committed text alone. Chromium only: Firefox
// emulates no touch screen.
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
const ENDED = 'The program has ended. Start again to make another estimate.';

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Every on-screen key shown, at least 44x44 CSS pixels, in view and clear
// of the screen.
async function checkKeys(tab) {
  const screen = await tab.box(SCREEN);
  for (const key of [...TOUCH_KEYS, 'copy']) {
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

// Waits for the page's fit after a change of the view, and its drawing.
const settle = (tab) =>
  tab.page.evaluate(
    () =>
      new Promise((resolve) => {
        let frames = 12;
        const next = () => (--frames === 0 ? resolve() : requestAnimationFrame(next));
        requestAnimationFrame(next);
      }),
  );

// The strip's lines printed so far, each as [label, value].
const stripLines = (tab) =>
  tab.page.$$eval('#lines > div', (lines) => lines.map((line) => [...line.children].map((part) => part.textContent)));

async function toWorksheetByTaps(tab) {
  await tab.waitForGolden('disclaimer');
  await tab.tap(SCREEN);
  await tab.tap('enter');
  await tab.tap('enter');
  await tab.waitForGolden('worksheet');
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

  test('the lower half shows the worksheet so far as text, the line being answered last, the screen above as it was', async () => {
    const tab = await openPage(phone(390, 844));
    await tab.waitForGolden('disclaimer');
    const screen = await tab.box(SCREEN);
    // At a start screen, its text.
    await tab.page.waitForFunction(() => document.querySelector('#lines > div'), { timeout: 5000 });
    assert.deepEqual((await stripLines(tab)).slice(0, 2), [
      ['DISCLAIMER', ''],
      ['In no event will the Author be liable for any damages, including any', ''],
    ]);
    await workedExampleToLine6(tab);
    assert.deepEqual(await stripLines(tab), [
      ['(S),(J),(HOH),(MFS) return', 'S'],
      ['Number of dependents', '2'],
      ['1 Expected Gross Income', '30000'],
      ['2 Standard deduction', '$3,250'],
      ['3 Subtract line 2 from 1', '$26,750'],
      ['4 Exemptions', '$4,100'],
      ['5 TAXABLE', '$22,650'],
      ['6 TAX', '$3,814'],
    ]);
    assert.equal(await tab.page.$eval('#answering', (element) => element.textContent.trim()), '(R)egular or (A)mended');
    // Every line in view, at the strip's size, in the space under the
    // screen and above the keys.
    const strip = await tab.box('#strip');
    const enter = await tab.box('#enter');
    assert.ok(strip.top >= screen.bottom && strip.bottom <= enter.top, `the strip at ${JSON.stringify(strip)}`);
    assert.ok(strip.height >= 844 * 0.4, `the strip is ${strip.height} tall`);
    for (const selector of ['#lines > div:first-child', '#lines > div:last-child', '#answering']) {
      assert.deepEqual(await tab.outsideView(selector), [], selector);
      const size = await tab.page.$eval(selector, (element) => parseFloat(getComputedStyle(element).fontSize));
      assert.ok(size >= 12, `${selector} in letters of ${size} px`);
    }
    // A new fit, the lines there, gives the screen the size it had.
    await tab.page.setViewport(phone(390, 700));
    await settle(tab);
    await tab.page.setViewport(phone(390, 844));
    await settle(tab);
    assert.deepEqual(await tab.box(SCREEN), screen);
  });

  test('a pinch zoom magnifies the screen and never makes it smaller', async () => {
    const tab = await openPage(phone(390, 844));
    await tab.waitForGolden('disclaimer');
    const font = () => tab.page.evaluate(() => window.tax90Terminal.options.fontSize);
    const before = { font: await font(), box: await tab.box(SCREEN) };
    const client = await tab.page.createCDPSession();
    await client.send('Emulation.setPageScaleFactor', { pageScaleFactor: 2 });
    await client.detach();
    await tab.page.waitForFunction(() => window.visualViewport.scale === 2, { timeout: 5000 });
    await settle(tab);
    assert.equal(await font(), before.font);
    const box = await tab.box(SCREEN);
    assert.deepEqual([box.width, box.height], [before.box.width, before.box.height]);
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

// Rows under 12 CSS pixels bring the strip. These views give rows just
// under 12 and of 12 or just over, upright and on the side, and the
// smallest view, a phone on its side with its keyboard open.
describe('every key in view, and the strip where the rows are too small to read', { skip }, () => {
  for (const { view, rows, why } of [
    { view: [480, 900], rows: [11, 12], why: 'upright, rows just under 12' },
    { view: [500, 900], rows: [12, 13], why: 'upright, rows of 12' },
    { view: [700, 320], rows: [11, 12], why: 'on its side, rows just under 12' },
    { view: [760, 340], rows: [12, 13], why: 'on its side, rows of 12' },
    { view: [844, 200], rows: [0, 12], why: 'on its side, the soft keyboard open' },
  ]) {
    test(`${view.join('x')} (${why})`, async () => {
      const tab = await openPage(phone(...view));
      await tab.waitForGolden('disclaimer');
      await checkNothingCutOff(tab);
      await checkKeys(tab);
      const height = (await tab.box(SCREEN)).height / ROWS;
      assert.ok(height >= rows[0] && height < rows[1], `rows of ${height} px, not in [${rows}): a view for another case`);
      assert.equal(await tab.page.$eval('#strip', (element) => !element.hidden), height < 12, `rows of ${height} px`);
      if (height < 12) assert.deepEqual(await tab.outsideView('#answering'), []);
    });
  }
});

describe('a phone on its side, 844x390', { skip }, () => {
  test('after F9 the end\'s message and Start again are in view in place of the program\'s keys', async () => {
    const tab = await openPage(phone(844, 390));
    await toWorksheetByTaps(tab);
    await tab.tap('f9');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    for (const selector of ['#status', '#restart', '#copy']) assert.deepEqual(await tab.outsideView(selector), [], selector);
    const status = await tab.page.$eval('#status', (element) => ({
      text: element.textContent,
      whole: element.scrollHeight <= element.clientHeight + 1 && element.scrollWidth <= element.clientWidth + 1,
    }));
    assert.deepEqual(status, { text: ENDED, whole: true });
    for (const key of TOUCH_KEYS) assert.deepEqual(await tab.outsideView(`#${key}`), ['not shown'], key);
    await checkNothingCutOff(tab);
  });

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
