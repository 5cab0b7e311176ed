// Whole estimates, screen for screen against the same expected screens as
// the terminal edition's end-to-end tests: the README's regular estimate
// and an amended estimate with installments, and how each one ends.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { COLUMNS, toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

// The worksheet's first group of fields: single, two dependents, $30,000
// of income, no itemized deductions.
const FIRST_FIELDS = 'S\r2\r30000\r0\r';

describe('a regular estimate', () => {
  test('the worked example screen for screen, then N clears the screen and ends the program', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type(FIRST_FIELDS);
    await tab.waitForGolden('regular-line-6');
    await tab.type('R');
    await tab.waitForGolden('regular-line-7');
    await tab.type('100\r13.5\r10000\r0\r0\r5000\r1000\r500\r');
    await tab.waitForGolden('regular-result');
    assert.deepEqual(await tab.cursor(), { row: 17, column: 72 }, 'the pause field');
    await tab.type('\r');
    await tab.waitForGolden('regular-try-another');
    assert.equal(await tab.programState(), 'running');
    await tab.type('N');
    await tab.waitFor('a cleared screen', (rows) => rows.every((row) => row === ' '.repeat(COLUMNS)));
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
  });

  test('Y at the end starts another pass on a fresh worksheet', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type(`${FIRST_FIELDS}R100\r13.5\r10000\r0\r0\r5000\r1000\r500\r\r`);
    await tab.waitForGolden('regular-try-another');
    await tab.type('y');
    await tab.waitForGolden('worksheet');
  });
});

describe('an amended estimate', () => {
  test('with installments from June, screen for screen, then n keeps the last screen', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type(FIRST_FIELDS);
    await tab.waitForGolden('regular-line-6');
    await tab.type('A');
    await tab.waitForGolden('amended-line-2');
    await tab.type('100\r200\r300\r');
    await tab.waitForGolden('amended-installment-question');
    await tab.type('\r');
    await tab.waitForGolden('amended-june-question');
    await tab.type('3\r');
    await tab.waitForGolden('amended-schedule');
    await tab.type('n');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    await tab.waitForGolden('amended-schedule');
  });
});
