// The program's first screen that comes in the page (index.html, written
// at build time from the program itself) and shows before the terminal is
// there: cell for cell and colour for colour the screen the terminal then
// draws, in the same place at the same size; and keys pressed on it before
// the terminal is there reach the program, in order.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { ENGINE, Session, Tab, WAIT_MS, frameScreen } from './support/page.mjs';

const { after, before, describe, test } = nodeTest;

let session;
before(async () => {
  session = await Session.start();
});
after(async () => {
  await session?.close();
});

// What a cell shows, as the eye sees it: its character and colours, or
// one colour alone for a space (its background) and a full block (its
// foreground).
function seen(char, foreground, background) {
  if (char === '\u2588') return `solid ${foreground}`;
  if (char === ' ') return `solid ${background}`;
  return `${char} ${foreground} on ${background}`;
}

// The live terminal's screen, cell by cell ([character, foreground,
// background]), in the colours of its theme.
function terminalCells() {
  const terminal = window.tax90Terminal;
  const theme = terminal.options.theme;
  const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
  const palette = [...names, ...names.map((name) => `bright${name[0].toUpperCase()}${name.slice(1)}`)].map((name) => {
    const hex = theme[name];
    return `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
  });
  const buffer = terminal.buffer.active;
  const cells = [];
  for (let row = 0; row < terminal.rows; row += 1) {
    const line = buffer.getLine(buffer.viewportY + row);
    for (let column = 0; column < terminal.cols; column += 1) {
      const cell = line.getCell(column);
      const fg = cell.isFgDefault() ? palette[7] : palette[cell.getFgColor()];
      const bg = cell.isBgDefault() ? palette[0] : palette[cell.getBgColor()];
      cells.push([cell.getChars() || ' ', fg, bg]);
    }
  }
  return cells;
}

// The screen that came with the page, as the server sends it, put back
// where it was (over the terminal's screen) and read cell by cell with the
// colours the page's style gives it; and its box beside the terminal's.
async function pageCells() {
  const html = await (await fetch('./', { cache: 'no-store' })).text();
  const early = new DOMParser().parseFromString(html, 'text/html').getElementById('early');
  const placed = document.importNode(early, true);
  document.getElementById('terminal').append(placed);
  const cells = [];
  const rows = [...placed.children];
  for (const row of rows) {
    for (const span of row.children) {
      const style = getComputedStyle(span);
      const background = style.backgroundColor === 'rgba(0, 0, 0, 0)' ? getComputedStyle(placed).backgroundColor : style.backgroundColor;
      for (const char of span.textContent) cells.push([char, style.color, background]);
    }
  }
  const box = (element) => {
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  };
  const result = {
    cells,
    rows: rows.length,
    rowHeights: [...new Set(rows.map((row) => row.getBoundingClientRect().height))],
    box: box(placed),
    terminalBox: box(document.querySelector('#terminal .xterm-screen')),
  };
  placed.remove();
  return result;
}

function firstDifference(got, want) {
  const index = got.findIndex((cell, i) => cell !== want[i]);
  if (index < 0) return null;
  return `row ${Math.floor(index / 80) + 1} column ${(index % 80) + 1}: the page shows "${got[index]}", the terminal "${want[index]}"`;
}

describe("the page's first screen", () => {
  // Beside the buttons, and below them on a phone (which only Chromium
  // emulates).
  const phone = { width: 390, height: 844, hasTouch: true, isMobile: true };
  for (const viewport of [{ width: 1366, height: 768 }, ...(ENGINE === 'chromium' ? [phone] : [])]) {
    test(`is the terminal's first screen, cell for cell, colour for colour, in its place (${viewport.width}x${viewport.height})`, async () => {
      const tab = await session.open(viewport);
      const rows = await tab.waitForGolden('disclaimer');
      assert.equal(await tab.page.$('#early'), null, 'the page took its own copy away once the terminal had drawn');
      const want = (await tab.page.evaluate(terminalCells)).map((cell) => seen(...cell));
      const got = await tab.page.evaluate(pageCells);
      got.cells = got.cells.map((cell) => seen(...cell));
      assert.equal(got.rows, 25);
      assert.equal(got.cells.length, 25 * 80, 'the page has 80 cells in each row');
      assert.equal(firstDifference(got.cells, want), null, `the screen:\n${frameScreen(rows)}`);
      assert.deepEqual(got.box, got.terminalBox, 'the same place and size as the terminal');
      assert.deepEqual(got.rowHeights, [got.terminalBox.height / 25]);
    });
  }

  // Before the page's scripts have the program (the keys are kept), and
  // while the terminal's scripts load (they go to the program at once); and
  // the screen shown then is where the terminal's comes, at its size.
  test('keys pressed on it before the terminal is there reach the program in order', async () => {
    const releaseProgram = session.server.hold('/tax90_program.js');
    const releaseTerminal = session.server.hold('/xterm.js');
    const context = await session.browser.browser.createBrowserContext();
    const page = await context.newPage();
    const tab = new Tab(page, context, session.server.url);
    const terminalAsked = () => page.evaluate(() => document.querySelector('script[src="xterm.js"]') !== null);
    try {
      // (The page's parse ends only once its scripts have the program.)
      const loaded = page.goto(session.server.url, { waitUntil: 'domcontentloaded' });
      await page.waitForSelector('body.sized #early', { visible: true, timeout: WAIT_MS });
      // Past the disclaimer and the introduction, then the filing status.
      await tab.type('  J');
      assert.equal(await terminalAsked(), false, 'the program was not there yet');
      releaseProgram();
      await loaded;
      await page.waitForFunction(() => document.querySelector('script[src="xterm.js"]') !== null, { timeout: WAIT_MS });
      await tab.type('\r2'); // the filing status answered, then the dependents
      assert.equal(await page.evaluate(() => window.tax90Terminal === undefined), true, 'the terminal is not there yet');
      const shown = await tab.box('#early');
      releaseTerminal();
      await page.waitForFunction(() => window.tax90Terminal && !document.getElementById('early'), { timeout: WAIT_MS });
      assert.deepEqual(await tab.box('#terminal .xterm-screen'), shown, 'the screen did not move or change its size');
      await tab.waitForText(2, 30, '? J ');
      await tab.waitForText(3, 30, '? 2 ');
      // The terminal has the keyboard now.
      await tab.type('\r30000');
      await tab.waitForText(4, 30, '? 30000 ');
    } finally {
      releaseProgram();
      releaseTerminal();
      await tab.close();
    }
  });
});
