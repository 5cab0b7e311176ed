// The keys that edit and move: Backspace and Esc in an answer, F10 back to
// the field before, F9 out of the program; F9 and F10 both as keys and as
// the page's buttons, with the keyboard back on the terminal after a click.
import assert from 'node:assert/strict';
import * as nodeTest from 'node:test';
import { toWorksheet, usePage } from './support/page.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

// Where a field's answer stands: row 3 the dependents, row 4 line 1.
const DEPENDENTS_ANSWER = [3, 30];
const LINE_1_ANSWER = [4, 30];

describe('editing an answer', () => {
  test('Backspace removes the last character and Esc the whole answer', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.type('S\r2\r');
    await tab.type('3x');
    await tab.waitForText(...LINE_1_ANSWER, '? 3x');
    await tab.type('\b');
    await tab.waitForText(...LINE_1_ANSWER, '? 3 ');
    await tab.type('0999\x1b');
    await tab.waitForText(...LINE_1_ANSWER, '?      ');
    assert.deepEqual(await tab.cursor(), { row: 4, column: 32 });
    // What is left after the edits is what the field gets.
    await tab.type('30000\r0\r');
    await tab.waitForGolden('regular-line-6');
  });
});

describe('text committed without keys', () => {
  // An input method's commit, dictation or a phone keyboard's suggestion:
  // the field gets the same bytes as typing them, once each, and typed keys
  // around it are not doubled.
  test('committed answers fill the fields as typed ones do', async () => {
    const tab = await openPage();
    await toWorksheet(tab);
    await tab.commit('S');
    await tab.waitForText(2, 30, '? S');
    await tab.type('\r');
    await tab.commit('2');
    await tab.type('\r3');
    await tab.commit('0000');
    await tab.waitForText(...LINE_1_ANSWER, '? 30000 ');
    await tab.type('\r');
    await tab.commit('0');
    await tab.type('\r');
    await tab.waitForGolden('regular-line-6');
  });

  // A keyboard's replacement of the word typed by a suggestion comes as an
  // input event with the text in its data (Firefox) or its dataTransfer
  // (Chromium, Safari).
  for (const form of ['data', 'dataTransfer']) {
    test(`a replacement suggestion with its text in ${form} types that text`, async () => {
      const tab = await openPage();
      await toWorksheet(tab);
      await tab.page.$eval(
        '#terminal textarea',
        (input, how) => {
          const init = { inputType: 'insertReplacementText', bubbles: true };
          if (how === 'data') {
            init.data = 'S';
          } else {
            init.dataTransfer = new DataTransfer();
            init.dataTransfer.setData('text/plain', 'S');
          }
          input.dispatchEvent(new InputEvent('input', init));
        },
        form,
      );
      await tab.waitForText(2, 30, '? S');
    });
  }

  // Tab takes the keyboard away from the screen while its key is down; the
  // screen, given the keyboard again, takes committed text at once.
  for (const [way, back] of [
    ['Shift+Tab', async (tab) => {
      await tab.page.keyboard.down('Shift');
      await tab.press('Tab');
      await tab.page.keyboard.up('Shift');
    }],
    ['a click on the screen', (tab) => tab.page.click('#terminal .xterm-screen')],
  ]) {
    test(`after Tab out of the screen and ${way} back, committed text reaches the field`, async () => {
      const tab = await openPage();
      await toWorksheet(tab);
      await tab.press('Tab');
      assert.notEqual(await tab.focused(), 'terminal');
      await back(tab);
      assert.equal(await tab.focused(), 'terminal');
      await tab.commit('S');
      await tab.waitForText(2, 30, '? S');
    });
  }
});

// Each way of sending a function key: the key itself, or its button.
const WAYS = {
  key: (tab, name) => tab.press(name),
  button: (tab, name) => tab.click(name.toLowerCase()),
};
// The on-screen Esc is shown only on touch screens: by button, Esc is the
// key itself.
const onScreen = (name) => (name === 'Escape' ? 'escape' : name.toLowerCase());
WAYS.button = (tab, name) => tab.click(onScreen(name));

for (const [way, send] of Object.entries(WAYS)) {
  describe(`F9 and F10 by ${way}`, () => {
    test('F10 steps back a field at a time, blanking the answers it passes', async () => {
      const tab = await openPage();
      await toWorksheet(tab);
      await tab.type('S\r2\r');
      await tab.waitForText(...LINE_1_ANSWER, '? ');
      await send(tab, 'F10');
      await tab.waitForText(...DEPENDENTS_ANSWER, '?       ');
      assert.deepEqual(await tab.cursor(), { row: 3, column: 32 });
      assert.equal(await tab.focused(), 'terminal');
      await send(tab, 'F10');
      await tab.waitForText(2, 30, '?       ');
      assert.deepEqual(await tab.cursor(), { row: 2, column: 32 });
      // Back at the first field, the answers go in as before.
      await tab.type(`S\r2\r30000\r0\r`);
      await tab.waitForGolden('regular-line-6');
    });

    // Esc, then at once F10: a clear answer, then a step back, not one
    // sequence of the two.
    test('Esc then F10 at once clears the answer and steps back', async () => {
      const tab = await openPage();
      await toWorksheet(tab);
      await tab.type('S\r2\r300');
      await tab.waitForText(...LINE_1_ANSWER, '? 300');
      await send(tab, 'Escape');
      await send(tab, 'F10');
      // Had the Esc been lost, F10 would have typed -2 after 300; had the
      // two been read as one, neither would have acted.
      await tab.waitForText(...DEPENDENTS_ANSWER, '?       ');
      assert.deepEqual(await tab.cursor(), { row: 3, column: 32 });
    });

    test('F9 in a numeric field ends the program and leaves the worksheet', async () => {
      const tab = await openPage();
      await toWorksheet(tab);
      await tab.type('S\r2\r30000\r');
      await tab.waitForText(5, 30, '? ');
      const before = await tab.rows();
      await send(tab, 'F9');
      await tab.page.waitForFunction(() => document.body.dataset.program === 'ended', { timeout: 5000 });
      const after = await tab.rows();
      // Only the field's prompt changes: F9 typed -1 there.
      assert.deepEqual(after.filter((row, i) => row !== before[i] && i !== 4), []);
      assert.equal(after[4].slice(29, 33), '? -1');
    });
  });
}
