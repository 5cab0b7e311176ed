// The page as it opens: the start screens whole, any key moving on, the
// keyboard on the terminal, only the site's own files loaded, and the
// console's colours and block glyphs on the rendered screen.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

describe('the start screens', () => {
  test('disclaimer, introduction and worksheet come whole, a space moving on from each', async () => {
    await toWorksheet(await openPage());
  });

  // An extended key, and Esc alone, which only the short wait tells from a
  // sequence's start.
  for (const key of ['ArrowDown', 'F1', 'Escape']) {
    test(`${key} at the disclaimer moves on to the introduction`, async () => {
      const tab = await openPage();
      await tab.waitForGolden('disclaimer');
      await tab.press(key);
      await tab.waitForGolden('introduction');
    });
  }

  test('the keyboard is on the terminal once the page has loaded', async () => {
    const tab = await openPage();
    await tab.waitForGolden('disclaimer');
    assert.equal(await tab.focused(), 'terminal');
  });

  test('the page loads only its own files, with no policy violation and no error', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    assert.deepEqual(await tab.violations(), []);
    assert.deepEqual(tab.errors, []);
    // Firefox lists its own built-in data: fonts among the requests; they
    // come from no server.
    const foreign = tab.requests.filter((url) => !url.startsWith(tab.url) && !url.startsWith('data:'));
    assert.deepEqual(foreign, []);
    assert.ok(tab.requests.some((url) => url.endsWith('.wasm')), 'the program was loaded');
  });
});

// The pixels the canvas shows for a rectangle of cells (rows and columns
// from 1), as "#rrggbb" strings with a count of each.
async function cellColours(tab, rows, columns) {
  return tab.page.evaluate(
    ([firstRow, lastRow], [firstColumn, lastColumn]) => {
      const canvas = document.querySelector('#terminal canvas.xterm-text-layer');
      const cell = window.tax90Terminal._core._renderService.dimensions.device.cell;
      const x = (firstColumn - 1) * cell.width;
      const y = (firstRow - 1) * cell.height;
      const width = (lastColumn - firstColumn + 1) * cell.width;
      const height = (lastRow - firstRow + 1) * cell.height;
      const data = canvas.getContext('2d').getImageData(x, y, width, height).data;
      const counts = {};
      for (let i = 0; i < data.length; i += 4) {
        const hex = `#${[data[i], data[i + 1], data[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
        counts[hex] = (counts[hex] ?? 0) + 1;
      }
      return counts;
    },
    rows,
    columns,
  );
}

describe('the rendered screen', () => {
  test('the disclaimer frame is solid light magenta, without a gap between cells', async () => {
    const tab = await openPage();
    await tab.waitForGolden('disclaimer');
    // Wait for the frame to be painted, not only parsed.
    await tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(Object.keys(await cellColours(tab, [2, 2], [1, 79])), ['#ff55ff'], 'top side');
    assert.deepEqual(Object.keys(await cellColours(tab, [2, 23], [1, 1])), ['#ff55ff'], 'left side');
    assert.deepEqual(Object.keys(await cellColours(tab, [23, 23], [1, 79])), ['#ff55ff'], 'bottom side');
  });

  test('the worksheet\'s frame is blue and its reminder on row 22 red', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    // The colour most of the cells' lit pixels have (edges are blended).
    const main = async (rows, columns) => {
      const counts = Object.entries(await cellColours(tab, rows, columns)).filter(([hex]) => hex !== '#000000');
      counts.sort((a, b) => b[1] - a[1]);
      return counts[0]?.[0];
    };
    // The frame: row 22's run of half blocks before the reminder, and the
    // left side.
    assert.equal(await main([22, 22], [12, 18]), '#0000aa', 'the bottom side');
    assert.equal(await main([2, 21], [1, 1]), '#0000aa', 'the left side');
    // "Have your 1040ES instructions handy." from column 20.
    assert.equal(await main([22, 22], [20, 55]), '#aa0000', 'the reminder');
  });

  test('an answer on line 1 is brown, not dark yellow', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r30000');
    await tab.waitForText(4, 30, '? 30000');
    await tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const colours = await cellColours(tab, [4, 4], [30, 36]);
    assert.ok(colours['#aa5500'] > 0, JSON.stringify(colours));
    assert.equal(colours['#aaaa00'], undefined);
  });
});
