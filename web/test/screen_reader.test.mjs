// What a screen reader is given as the program runs: after each answer one
// announcement in the page's own polite live region (the results the
// answer printed, each with its label, then the next field's label and
// prompt), the start screens' text once, at the end the last result and
// the status; nothing said while an answer is typed; no other live region
// that reads what the program writes; and the screen's rows up to date as
// soon as each frame is in the terminal.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

const ENDED = 'The program has ended. Start again to make another estimate.';

// Keeps, from now on, every text the announcement takes, and counts the
// frames after which the screen reader's rows did not hold the screen.
// (The announcements begin once their script, loaded after the terminal's
// first drawing, has said the screen as it found it.)
async function listen(tab) {
  await tab.page.waitForFunction(() => document.getElementById('announcement').textContent !== '', { timeout: 5000 });
  await tab.page.evaluate(() => {
    const announcement = document.getElementById('announcement');
    window.tax90Said = [];
    new MutationObserver(() => window.tax90Said.push(announcement.textContent)).observe(announcement, {
      childList: true,
      characterData: true,
      subtree: true,
    });
    // Once a write is parsed, after the page's own work on it.
    const terminal = window.tax90Terminal;
    const tree = document.querySelector('#terminal .xterm-accessibility-tree');
    const plain = (text) => text.replace(/[\u2500-\u259f\u00a0]/g, ' ').trimEnd();
    window.tax90RowsBehind = [];
    terminal.onWriteParsed(() => {
      const buffer = terminal.buffer.active;
      [...tree.children].forEach((row, y) => {
        const want = plain(buffer.getLine(buffer.viewportY + y).translateToString(true));
        if (plain(row.textContent) !== want) window.tax90RowsBehind.push(`row ${y + 1}: "${row.textContent}", not "${want}"`);
      });
    });
  });
}

const said = (tab) => tab.page.evaluate(() => window.tax90Said);

// Types keys and waits for the announcement they bring.
async function answer(tab, keys, count) {
  await tab.type(keys);
  await tab.page
    .waitForFunction((n) => window.tax90Said.length >= n, { timeout: 5000 }, count)
    .catch(async () => assert.fail(`no announcement after ${JSON.stringify(keys)}; said so far:\n${(await said(tab)).join('\n')}`));
}

// Answers one after another, each with the announcement it must bring;
// then the whole list, so that an announcement too many shows as well.
async function hear(tab, steps) {
  const before = (await said(tab)).length;
  for (const [i, [keys]] of steps.entries()) await answer(tab, keys, before + i + 1);
  assert.deepEqual((await said(tab)).slice(before), steps.map(([, text]) => text));
}

const liveRegions = (tab) =>
  tab.page.$$eval('[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"], [role="log"]', (elements) =>
    elements.map((element) => element.id || element.className),
  );

const status = (tab) => tab.page.$eval('#status', (element) => element.textContent);

describe('what a screen reader is told', () => {
  test('the worked example: each answer\'s results with their labels and the next field, the start screens once, the end', async () => {
    const tab = await openPage();
    await tab.waitForGolden('disclaimer');
    // The page's announcement and its status, and no region that would
    // read out whatever the program writes.
    assert.deepEqual(await liveRegions(tab), ['announcement', 'status']);
    await tab.page.waitForFunction(() => document.getElementById('announcement').textContent !== '', { timeout: 5000 });
    assert.equal(
      await tab.page.$eval('#announcement', (element) => element.textContent),
      'DISCLAIMER. In no event will the Author be liable for any damages, including any lost profits, lost savings, ' +
        'higher taxes, higher estimates, or other incidental or consequential damages arising out of the use of this ' +
        'program, even if the Author has been advised of the possibility of such damages, or for any claim by any other ' +
        'party. Press any key to continue',
    );
    await listen(tab);
    await hear(tab, [
      [
        ' ',
        '90KOVRIN Version 1.0, Vantreluscoda. This program will estimate your 1990 Federal Income Tax. The Standard ' +
          'Deduction is $5,450 for Married Filing Jointly. $3,250 for Single, $4,750 for Head of Household, and $2,725 ' +
          'for Married Filing Separately. Personal exemption has increased to $2050 for each individual. Remember ' +
          'personal interest is only 10% instead of 20% in 1990. It will also estimate an AMENDED return, anytime during ' +
          "the year. PLEASE SEND $5 IF YOU'D LIKE TO BE INCLUDED IN AN UPDATE. Press any key to continue.",
      ],
      // A new worksheet: its first field, not all its labels.
      [' ', '(S),(J),(HOH),(MFS) return, question mark'],
      ['S\r', 'Number of dependents, question mark'],
      ['2\r', '1 Expected Gross Income, question mark'],
      ['30000\r', '2 Itemized deductions, question mark'],
      [
        '0\r',
        '2 Standard deduction, $3,250. 3 Subtract line 2 from 1, $26,750. 4 Exemptions, $4,100. 5 TAXABLE, $22,650. ' +
          '6 TAX, $3,814. (R)egular or (A)mended',
      ],
      ['R', '7 Additonal taxes, question mark'],
      ['100\r', '8 Add 6 & 7, $3,914. 9 Credits(line 9 instr), question mark'],
      ['13.5\r', '10 Subtract 9 from 8, $3,900. 11 Self-employment income, question mark'],
      ['10000\r', '11 Self-employment tax, $1,413. 12 Other taxes, question mark'],
      ['0\r', '13a Total(line 10, 11, 12), $5,313. 13b Earned inc credit, question mark'],
      ['0\r', '13c Total (13a-13b), $5,313. 14a Enter 90% of line 13c, $4,782. 14b Enter 1989 tax., question mark'],
      ['5000\r', '14c Enter smaller 14a or b, $4,782. 15 1990 tax to be withheld, question mark'],
      ['1000\r', '16 Balance(line 14-15), $3,782. 89 overpymt applied to 90, question mark'],
      ['500\r', 'YOU OWE IRS, $3,282. Press <RETURN> at question mark, question mark'],
      ['\r', 'Would you like to try another (Y or N)'],
      // The cleared screen says nothing; the status says the program ended.
      ['N', ''],
    ]);
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    assert.equal(await status(tab), ENDED);
    assert.deepEqual(await tab.page.evaluate(() => window.tax90RowsBehind), [], 'the rows lag the screen');
  });

  test('an amended estimate: a label over two rows and each date question read whole, the schedule kept at the end', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r30000\r0\r');
    await tab.waitForGolden('regular-line-6');
    await listen(tab);
    await hear(tab, [
      // The amended screen brings line 1 (written in its fields' colour),
      // not its title.
      ['A', '1 Amended Estimated Tax, $3,814. 2a 1989 Overpayment applied to date., question mark'],
      ['100\r', 'b Estimated Payments to date. (Dollars), question mark'],
      ['200\r', 'c Withholding taxes yet to be withheld by your employer., question mark'],
      [
        '300\r',
        "d Add 2a+2b+2c., $600. UNPAID BALANCE, $3,214. If today's date is before Apr 16. Press 4, if not press return., question mark",
      ],
      ['\r', "If today's date is after Apr 16 and before June 16, press 3, otherwise press return., question mark"],
      ['3\r', 'JUNE 15, $1,071. SEPT 15, $1,071. JAN 15, 1991, $1,071. WOULD YOU LIKE ANOTHER (Y/N)?'],
    ]);
    // n leaves the screen as it is: the schedule stays the last result.
    await tab.type('n');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    assert.equal(await status(tab), ENDED);
    assert.equal(
      await tab.page.$eval('#announcement', (element) => element.textContent),
      'JUNE 15, $1,071. SEPT 15, $1,071. JAN 15, 1991, $1,071. WOULD YOU LIKE ANOTHER (Y/N)?',
    );
    assert.deepEqual(await tab.page.evaluate(() => window.tax90RowsBehind), [], 'the rows lag the screen');
  });

  test('typing, Backspace and Esc say nothing; F10 says the field it steps back to; F9 leaves nothing to say', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r');
    await tab.waitForText(4, 30, '? ');
    await listen(tab);
    await tab.type('3x\b99\x1b');
    await tab.waitForText(4, 30, '?     ');
    await tab.press('F10');
    await answer(tab, '', 1);
    assert.deepEqual(await said(tab), ['Number of dependents, question mark']);
    await tab.type('2\r');
    await answer(tab, '', 2);
    await tab.press('F9');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    // F9 typed -1 into line 1 and printed nothing.
    assert.deepEqual(await said(tab), ['Number of dependents, question mark', '1 Expected Gross Income, question mark', '']);
    assert.equal(await status(tab), ENDED);
  });

  // Q then Enter typed: the last frame only echoed the Q, and what was said
  // before (the field's prompt) is no result.
  test('Q typed at the filing status leaves nothing said but the status', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('Q');
    await tab.waitForText(2, 30, '? Q');
    await tab.type('\r');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    assert.equal(await tab.page.$eval('#announcement', (element) => element.textContent), '');
    assert.equal(await status(tab), ENDED);
  });

  test('a fault report is said as the screen shows it, then the status', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await listen(tab);
    await hear(tab, [
      ['S\r', 'Number of dependents, question mark'],
      ['2\r', '1 Expected Gross Income, question mark'],
      // The report writes over row 6 up to its own end; the label's last
      // character after it is not part of it.
      ['1E39\r', 'Error 6  at pgm-ctr: 1'],
    ]);
    await tab.waitForGolden('fault-overflow');
    await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
    assert.equal(await tab.page.$eval('#announcement', (element) => element.textContent), 'Error 6  at pgm-ctr: 1');
    assert.equal(await status(tab), ENDED);
  });
});
