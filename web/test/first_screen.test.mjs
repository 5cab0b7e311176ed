// The program's first screen that comes in the page (index.html, written
// at build time from the program itself) and shows before the terminal is
// there: cell for cell and colour for colour the screen the terminal then
// draws, in the same place at the same size; and keys pressed on it before
// the terminal is there reach the program, in order, and are answered on
// it, the terminal taking its place with the same screen.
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

// Puts into the page what reads a screen cell by cell ([character,
// foreground, background] in the colours the eye sees) with the cells that
// show the cursor (none when hidden; more than one where a row kept an old
// one): window.tax90Cells.terminal(terminal) reads the terminal's in the
// colours of its theme, window.tax90Cells.copy(element) the page's own copy
// (its rows of spans) in the colours the page's style gives it, each half
// block's class read as its glyph.
function installCellReaders() {
  const terminal = (term) => {
    const theme = term.options.theme;
    const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
    const palette = [...names, ...names.map((name) => `bright${name[0].toUpperCase()}${name.slice(1)}`)].map((name) => {
      const hex = theme[name];
      return `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
    });
    const buffer = term.buffer.active;
    const cells = [];
    for (let row = 0; row < term.rows; row += 1) {
      const line = buffer.getLine(buffer.viewportY + row);
      for (let column = 0; column < term.cols; column += 1) {
        const cell = line.getCell(column);
        const fg = cell.isFgDefault() ? palette[7] : palette[cell.getFgColor()];
        const bg = cell.isBgDefault() ? palette[0] : palette[cell.getBgColor()];
        cells.push([cell.getChars() || ' ', fg, bg]);
      }
    }
    const hidden = term._core?.coreService?.isCursorHidden;
    return { cells, cursor: hidden ? [] : [buffer.cursorY * term.cols + buffer.cursorX] };
  };
  const halves = { upper: '\u2580', lower: '\u2584', left: '\u258c', right: '\u2590' };
  const copy = (element) => {
    const cells = [];
    const cursor = [];
    for (const row of element.children) {
      for (const span of row.querySelectorAll('span')) {
        const style = getComputedStyle(span);
        const background = style.backgroundColor === 'rgba(0, 0, 0, 0)' ? getComputedStyle(element).backgroundColor : style.backgroundColor;
        const half = Object.keys(halves).find((name) => span.classList.contains(name));
        if (span.classList.contains('cursor')) cursor.push(cells.length);
        for (const char of span.textContent) cells.push([half ? halves[half] : char, style.color, background]);
      }
    }
    return { cells, cursor };
  };
  window.tax90Cells = { terminal, copy };
}

// The live terminal's screen, cell by cell.
function terminalCells() {
  return window.tax90Cells.terminal(window.tax90Terminal).cells;
}

// The screen that came with the page, as the server sends it, put back
// where it was (over the terminal's screen) and read cell by cell with the
// colours the page's style gives it; and its box beside the terminal's.
async function pageCells() {
  const html = await (await fetch('./', { cache: 'no-store' })).text();
  const early = new DOMParser().parseFromString(html, 'text/html').getElementById('early');
  const placed = document.importNode(early, true);
  document.getElementById('terminal').append(placed);
  const rows = [...placed.children];
  const box = (element) => {
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  };
  const result = {
    cells: window.tax90Cells.copy(placed).cells,
    rows: rows.length,
    rowHeights: [...new Set(rows.map((row) => row.getBoundingClientRect().height))],
    box: box(placed),
    terminalBox: box(document.querySelector('#terminal .xterm-screen')),
  };
  placed.remove();
  return result;
}

// Takes note, in the page, of the screen the page's copy shows and the
// screen the terminal holds in the terminal's drawing that takes the copy's
// place (the copy is marked gone in it): window.tax90HandOver. Run before
// the terminal's scripts, whose terminal it keeps. The terminal parses
// each frame after the first in a task of its own, as on a slow machine,
// so that it opens with frames still to parse; and Backspace is pressed as
// it opens, so that its answer comes while its first drawing is due.
function watchHandOver() {
  const handOver = { terminal: null, copy: null, held: null };
  window.tax90HandOver = handOver;
  let Terminal;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => Terminal,
    set: (Base) => {
      Terminal = class extends Base {
        constructor(...args) {
          super(...args);
          handOver.terminal = this;
          this.writes = 0;
        }

        write(data, parsed) {
          this.writes += 1;
          if (this.writes === 1) super.write(data, parsed);
          else setTimeout(() => super.write(data, parsed), 0);
        }

        open(...args) {
          super.open(...args);
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Backspace', bubbles: true, cancelable: true }));
        }
      };
    },
  });
  const early = document.getElementById('early');
  const observer = new MutationObserver(() => {
    if (!early.classList.contains('gone')) return;
    observer.disconnect();
    handOver.copy = window.tax90Cells.copy(early);
    handOver.held = window.tax90Cells.terminal(handOver.terminal);
  });
  observer.observe(early, { attributes: true, attributeFilter: ['class'] });
}

// The rows of the page's copy of the screen as text.
function copyRows() {
  return [...document.getElementById('early').children].map((row) => row.textContent);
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
      await tab.page.evaluate(installCellReaders);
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
  // while the terminal's scripts load (they go to the program at once): the
  // page's copy of the screen shows each answer; the terminal's first
  // drawing takes its place showing the same screen, cell for cell, the
  // cursor where it was, and where the copy was, at its size.
  // A new tab with the program's and the terminal's scripts held back until
  // released, and a wait for text on the page's copy of the screen (once
  // copyRows is in the page).
  async function heldTab() {
    const releaseProgram = session.server.hold('/tax90_program.js');
    const releaseTerminal = session.server.hold('/xterm.js');
    const context = await session.browser.browser.createBrowserContext();
    const page = await context.newPage();
    const tab = new Tab(page, context, session.server.url);
    const copyShows = (row, column, text) =>
      page
        .waitForFunction((...args) => copyRows()[args[0] - 1].startsWith(args[2], args[1] - 1), { timeout: WAIT_MS }, row, column, text)
        .catch(async () => {
          throw new Error(`the copy does not show "${text}" at row ${row} column ${column}:\n${frameScreen(await page.evaluate(copyRows))}`);
        });
    return { page, tab, releaseProgram, releaseTerminal, copyShows };
  }

  test('keys pressed on it before the terminal is there reach the program in order, answered on it', async () => {
    const { page, tab, releaseProgram, releaseTerminal, copyShows } = await heldTab();
    const terminalAsked = () => page.evaluate(() => document.querySelector('script[src="xterm.js"]') !== null);
    try {
      const loaded = page.goto(session.server.url, { waitUntil: 'domcontentloaded' });
      await page.waitForSelector('body.sized #early', { visible: true, timeout: WAIT_MS });
      await page.evaluate(installCellReaders);
      await page.evaluate(watchHandOver);
      await page.evaluate(`window.copyRows = ${copyRows}`);
      // Past the disclaimer and the introduction, then the filing status.
      await tab.type('  J');
      assert.equal(await terminalAsked(), false, 'the program was not there yet');
      releaseProgram();
      await loaded;
      await copyShows(2, 30, '? J ');
      await page.waitForFunction(() => document.querySelector('script[src="xterm.js"]') !== null, { timeout: WAIT_MS });
      await tab.type('\r2'); // the filing status answered, then the dependents
      await copyShows(3, 30, '? 2 ');
      assert.equal(await page.evaluate(() => window.tax90Terminal === undefined), true, 'the terminal is not there yet');
      const shown = await tab.box('#early');
      releaseTerminal();
      await page.waitForFunction(() => window.tax90Terminal && !document.getElementById('early'), { timeout: WAIT_MS });
      assert.deepEqual(await tab.box('#terminal .xterm-screen'), shown, 'the screen did not move or change its size');
      const { copy, held } = await page.evaluate(() => ({ copy: window.tax90HandOver.copy, held: window.tax90HandOver.held }));
      assert.ok(copy, 'the copy was marked gone in a drawing of the terminal');
      const look = (cells) => cells.map((cell) => seen(...cell));
      assert.equal(firstDifference(look(copy.cells), look(held.cells)), null, 'the drawing that took the copy\'s place showed its screen');
      assert.equal(held.cursor.length, 1, 'the terminal showed the cursor');
      assert.deepEqual(copy.cursor, held.cursor, 'the copy\'s cursor was where the terminal\'s was, and only there');
      const now = await page.evaluate(() => window.tax90Cells.terminal(window.tax90Terminal));
      assert.equal(now.cells.slice(2 * 80 + 29, 2 * 80 + 32).map((cell) => cell[0]).join(''), '?  ', 'the 2 taken back as the terminal opened');
      // The terminal has the keyboard now.
      await tab.type('2\r30000');
      await tab.waitForText(2, 30, '? J ');
      await tab.waitForText(3, 30, '? 2 ');
      await tab.waitForText(4, 30, '? 30000 ');
    } finally {
      releaseProgram();
      releaseTerminal();
      await tab.close();
    }
  });

  // A phone user has only the page's own keys: they act on the first
  // screen too, before the terminal is there, in order.
  test("the page's own keys act on it before the terminal is there", async () => {
    const { page, tab, releaseProgram, releaseTerminal, copyShows } = await heldTab();
    try {
      const loaded = page.goto(session.server.url, { waitUntil: 'domcontentloaded' });
      await page.waitForSelector('body.sized #early', { visible: true, timeout: WAIT_MS });
      await page.evaluate(`window.copyRows = ${copyRows}`);
      // Past the disclaimer and the introduction (a button, then the
      // keyboard), then F9 at the filing status: its Q is answered on the
      // copy.
      await page.click('#enter');
      await page.keyboard.press('x'); // the keyboard is the screen's again
      await page.click('#f9');
      releaseProgram();
      await loaded;
      await copyShows(2, 30, '? Q');
      assert.equal(await page.evaluate(() => window.tax90Terminal === undefined), true, 'the terminal is not there yet');
    } finally {
      releaseProgram();
      releaseTerminal();
      await tab.close();
    }
  });
});
