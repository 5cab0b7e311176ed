// Installable and offline: the web app manifest, and the service worker
// that keeps the site's files so that the page starts with no network after
// one visit, a new build's files replacing the old ones on the next visit.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as nodeTest from 'node:test';
import { SITE, usePage } from './support/page.mjs';
import { serveSite } from './support/server.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

const cacheNames = (tab) => tab.page.evaluate(() => caches.keys());

async function waitForCaches(tab, want) {
  const deadline = Date.now() + 10000;
  let names = await cacheNames(tab);
  while (JSON.stringify(names) !== JSON.stringify(want)) {
    if (Date.now() > deadline) assert.fail(`the caches are ${JSON.stringify(names)}, not ${JSON.stringify(want)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
    names = await cacheNames(tab);
  }
}

describe('installable and offline', () => {
  test('the manifest names the app, its icon, a standalone window and where it starts', async () => {
    const tab = await openPage();
    const href = await tab.page.$eval('link[rel="manifest"]', (link) => link.href);
    assert.ok(href.startsWith(tab.url), href);
    const manifest = JSON.parse(readFileSync(join(SITE, 'manifest.webmanifest'), 'utf8'));
    assert.match(manifest.name, /tax90/);
    assert.equal(manifest.short_name, 'tax90');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.start_url, './');
    assert.deepEqual(manifest.icons.map((icon) => icon.src), ['favicon.svg']);
  });

  test('after one visit the page starts with no network, and a new build replaces the old cache', async () => {
    // A copy of the site, to play a new build on.
    const root = mkdtempSync(join(tmpdir(), 'tax90-site-'));
    cpSync(SITE, root, { recursive: true });
    const server = await serveSite(root);
    let serving = true;
    try {
      const tab = await openPage(undefined, { url: server.url });
      await tab.waitForGolden('disclaimer');
      const worker = readFileSync(join(root, 'sw.js'), 'utf8');
      const name = worker.match(/const CACHE = '(tax90-[0-9a-f]{16})';/)?.[1];
      assert.ok(name, 'the worker names its cache from the files\' hash');
      await tab.page.evaluate(() => navigator.serviceWorker.ready);
      await waitForCaches(tab, [name]);

      // The next build: new files, so a new worker and a new cache name.
      writeFileSync(join(root, 'sw.js'), worker.replace(name, 'tax90-0123456789abcdef'));
      writeFileSync(join(root, 'tax90.css'), `${readFileSync(join(root, 'tax90.css'), 'utf8')}\n/* the next build */\n`);
      await tab.load();
      await waitForCaches(tab, ['tax90-0123456789abcdef']);

      // No network: the server is gone.
      await server.close();
      serving = false;
      await tab.load();
      await tab.waitForGolden('disclaimer');
      await tab.type(' ');
      await tab.waitForGolden('introduction');
      const style = await tab.page.evaluate(() => fetch('tax90.css').then((response) => response.text()));
      assert.match(style, /the next build/, 'the page started on the new build\'s files');
    } finally {
      if (serving) await server.close();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
