// Takes the README's pictures of the browser edition, the real page in
// headless Chromium: on a 1366x768 desktop window at the result of the
// README's worked example, and on a phone held upright (390x844, three
// device pixels to the CSS pixel, touch) answering line 7 of the worksheet,
// the lines so far as text below the screen.
// Arguments: the two PNG files to write.
import { Session, toWorksheet } from '../test/support/page.mjs';

const [desktopFile = 'browser.png', phoneFile = 'phone.png'] = process.argv.slice(2);
const painted = (tab) =>
  tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// A desktop has a mouse: the on-screen keys for touch screens go once a key
// has been typed.
const desktop = await Session.start({ mouse: true });
try {
  const tab = await desktop.open({ width: 1366, height: 768 });
  await toWorksheet(tab);
  await tab.type('S\r2\r30000\r0\rR100\r13.5\r10000\r0\r0\r5000\r1000\r500\r');
  await tab.waitForGolden('regular-result');
  await painted(tab);
  await tab.page.screenshot({ path: desktopFile });
  await tab.close();
  console.log(`wrote ${desktopFile}`);
} finally {
  await desktop.close();
}

const phone = await Session.start({ scale: 3 });
try {
  const tab = await phone.open({ width: 390, height: 844, deviceScaleFactor: 0, isMobile: true, hasTouch: true });
  await tab.waitForGolden('disclaimer');
  await tab.tap('#enter');
  await tab.tap('#enter');
  await tab.waitForGolden('worksheet');
  for (const answer of ['S', '2', '30000', '0', 'R']) {
    await tab.commit(answer);
    if (answer !== 'R') await tab.tap('#enter');
  }
  await tab.commit('100');
  await tab.waitForText(10, 30, '? 100');
  await painted(tab);
  await tab.page.screenshot({ path: phoneFile });
  await tab.close();
  console.log(`wrote ${phoneFile}`);
} finally {
  await phone.close();
}
