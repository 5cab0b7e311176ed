// Takes the README's picture of the browser edition: the real page in
// headless Chromium at the result of the README's worked example.
// Argument: the PNG file to write.
import { Session, toWorksheet } from '../test/support/page.mjs';

const output = process.argv[2] ?? 'browser.png';
const session = await Session.start();
try {
  const tab = await session.open({ width: 1180, height: 760 });
  await toWorksheet(tab);
  await tab.type('S\r2\r30000\r0\rR100\r13.5\r10000\r0\r0\r5000\r1000\r500\r');
  await tab.waitForGolden('regular-result');
  await tab.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await tab.page.screenshot({ path: output });
  await tab.close();
  console.log(`wrote ${output}`);
} finally {
  await session.close();
}
