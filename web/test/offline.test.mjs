// Installable and offline: the web app manifest, and the service worker
// that keeps the site's files so that the page starts with no network after
// one visit; a new build replacing the old one by the next visit, on a host
// that lets the browser cache the files too; a build whose files do not
// match the hashes it names never installed; copies of the site on one
// origin and the origin's other caches left alone.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as nodeTest from 'node:test';
import { REPO, SITE, WAIT_MS, usePage } from './support/page.mjs';
import { serveSite } from './support/server.mjs';

const { describe, test } = nodeTest;
const openPage = usePage(nodeTest);

const WORKER_TEMPLATE = join(REPO, 'web', 'sw.js.in');
const MAKE_WORKER = join(REPO, 'web', 'make_worker.mjs');
const PAGE_TEMPLATE = join(REPO, 'web', 'index.html');
const MAKE_PAGE = join(REPO, 'web', 'first_screen.mjs');
const DAY_MS = 24 * 60 * 60 * 1000;

// A copy of the built site in a directory of its own, to play new builds
// on; its files dated `age` ms back.
function copySite(age = 0) {
  const root = mkdtempSync(join(tmpdir(), 'tax90-site-'));
  cpSync(SITE, root, { recursive: true });
  const then = new Date(Date.now() - age);
  for (const name of readdirSync(root)) utimesSync(join(root, name), then, then);
  return root;
}

// The cache name and the files (name, integrity) a site's worker names.
function workerOf(root) {
  const worker = readFileSync(join(root, 'sw.js'), 'utf8');
  const hash = worker.match(/const CACHE = `\$\{PREFIX\}([0-9a-f]{16})`;/)?.[1];
  assert.ok(hash, 'the worker names its cache from the files\' hash');
  const files = [...worker.matchAll(/\['([^']+)', '(sha256-[A-Za-z0-9+/=]+)'\]/g)].map((match) => [match[1], match[2]]);
  return { hash, files: new Map(files) };
}

// Writes the site's worker again as the build does.
function makeWorker(root) {
  const names = [...workerOf(root).files.keys()].filter((name) => name !== './');
  execFileSync(process.execPath, [MAKE_WORKER, root, WORKER_TEMPLATE, join(root, 'sw.js'), ...names]);
  return workerOf(root);
}

// A new build of the site in root, made as the build makes it: its style
// sheet and its page marked with `build`, the page and the worker written
// again for them.
function publish(root, build) {
  const css = join(root, 'tax90.css');
  writeFileSync(css, `${readFileSync(css, 'utf8')}\n:root { --tax90-build: ${build}; }\n`);
  const dir = mkdtempSync(join(tmpdir(), 'tax90-page-'));
  try {
    const template = join(dir, 'index.html');
    writeFileSync(template, readFileSync(PAGE_TEMPLATE, 'utf8').replace('<title>tax90:', `<title>tax90 (build ${build}):`));
    execFileSync(process.execPath, [MAKE_PAGE, root, template, join(root, 'index.html')]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return makeWorker(root);
}

// The build the page in the tab was loaded from: its page's and its style
// sheet's marks ('' for the first build).
function buildShown(tab) {
  return tab.page.evaluate(() => ({
    page: document.title.match(/build (\d+)/)?.[1] ?? '',
    style: getComputedStyle(document.documentElement).getPropertyValue('--tax90-build').trim(),
  }));
}

const cacheNames = (tab) => tab.page.evaluate(() => caches.keys());

async function waitForCaches(tab, want) {
  const sorted = (names) => JSON.stringify([...names].sort());
  const deadline = Date.now() + WAIT_MS;
  let names = await cacheNames(tab);
  while (sorted(names) !== sorted(want)) {
    if (Date.now() > deadline) assert.fail(`the caches are ${JSON.stringify(names)}, not ${JSON.stringify(want)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
    names = await cacheNames(tab);
  }
}

// The page's worker installed and its cache filled.
async function installed(tab, scope, hash) {
  await tab.page.evaluate(() => navigator.serviceWorker.ready);
  await waitForCaches(tab, [`tax90 ${scope} ${hash}`]);
}

// Asks for the page's worker to be checked for a new one and resolves to
// how the new one's install ended: "activated" or "redundant" (failed).
function nextInstall(tab) {
  return tab.page.evaluate(async (waitMs) => {
    const registration = await navigator.serviceWorker.getRegistration();
    const found = new Promise((resolve) => {
      if (registration.installing) resolve(registration.installing);
      registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true });
      registration.update().catch(() => {});
    });
    const timeout = new Promise((resolve) => setTimeout(() => resolve(null), waitMs));
    const worker = await Promise.race([found, timeout]);
    if (!worker) return 'no new worker';
    return Promise.race([
      timeout.then(() => `still ${worker.state}`),
      new Promise((resolve) => {
        const settled = () => {
          if (worker.state === 'activated' || worker.state === 'redundant') resolve(worker.state);
        };
        worker.addEventListener('statechange', settled);
        settled();
      }),
    ]);
  }, WAIT_MS);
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

  test('the worker names every file with its content\'s hash, and its cache name changes with any file\'s content', () => {
    const root = copySite();
    try {
      const first = makeWorker(root);
      assert.deepEqual(first, workerOf(SITE), 'the build writes the same worker');
      const site = readdirSync(root).filter((name) => name !== 'sw.js').sort();
      assert.deepEqual([...first.files.keys()].filter((name) => name !== './').sort(), site, 'every file of the site is kept');
      assert.equal(first.files.get('./'), first.files.get('index.html'), 'the folder\'s address is the page');
      const hashes = new Set([first.hash]);
      for (const name of site) {
        const file = join(root, name);
        const content = readFileSync(file);
        // One byte more, the name unchanged.
        writeFileSync(file, Buffer.concat([content, Buffer.from(' ')]));
        const changed = makeWorker(root);
        writeFileSync(file, content);
        assert.notEqual(changed.files.get(name), first.files.get(name), `${name}'s integrity follows its content`);
        assert.ok(!hashes.has(changed.hash), `the cache name changes with ${name}'s content`);
        hashes.add(changed.hash);
      }
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  test('on a host that lets the browser cache the files, a returning visitor gets a new build by the second load', async () => {
    // Files of days ago, sent with Last-Modified and no Cache-Control: the
    // browser takes them as fresh for hours.
    const root = copySite(5 * DAY_MS);
    const server = await serveSite(root, {}, { lastModified: true });
    try {
      const tab = await openPage(undefined, { url: server.url });
      await tab.waitForGolden('disclaimer');
      await installed(tab, '/', workerOf(root).hash);
      assert.deepEqual(await buildShown(tab), { page: '', style: '' });

      const next = publish(root, 2);
      // The first load after: the old build, which finds the new one.
      await tab.load();
      await waitForCaches(tab, [`tax90 / ${next.hash}`]);
      // The second.
      await tab.load();
      await tab.waitForGolden('disclaimer');
      assert.deepEqual(await buildShown(tab), { page: '2', style: '2' }, 'the second load shows the new build');
    } finally {
      await server.close();
      rmSync(root, { recursive: true, force: true });
    }
  });

  test('a build whose files on the server do not match it is not installed: the one before stays and starts offline', async () => {
    const root = copySite();
    const server = await serveSite(root);
    let serving = true;
    try {
      const tab = await openPage(undefined, { url: server.url });
      const first = workerOf(root);
      await installed(tab, '/', first.hash);

      // Half published: the new worker is there, the style sheet it names
      // is not yet.
      const css = join(root, 'tax90.css');
      const old = readFileSync(css);
      const next = publish(root, 2);
      const fresh = readFileSync(css);
      writeFileSync(css, old);
      assert.equal(await nextInstall(tab), 'redundant', 'the install fails');
      assert.deepEqual(await cacheNames(tab), [`tax90 / ${first.hash}`]);

      // Published whole, it installs.
      writeFileSync(css, fresh);
      assert.equal(await nextInstall(tab), 'activated');
      await waitForCaches(tab, [`tax90 / ${next.hash}`]);
      await server.close();
      serving = false;
      await tab.load();
      await tab.waitForGolden('disclaimer');
      assert.deepEqual(await buildShown(tab), { page: '2', style: '2' });
    } finally {
      if (serving) await server.close();
      rmSync(root, { recursive: true, force: true });
    }
  });

  test('two copies of the site on one origin and the origin\'s other caches keep theirs through an update; offline, a page address with a query starts', async () => {
    const main = copySite();
    const beta = copySite();
    const server = await serveSite({ '/tax90/': main, '/tax90-beta/': beta });
    let serving = true;
    try {
      const tab = await openPage(undefined, { url: `${server.url}tax90/` });
      const mainCache = `tax90 /tax90/ ${workerOf(main).hash}`;
      const betaCache = `tax90 /tax90-beta/ ${workerOf(beta).hash}`;
      await installed(tab, '/tax90/', workerOf(main).hash);
      // Another site's cache on the same origin.
      await tab.page.evaluate(() => caches.open('another site').then((cache) => cache.put('/another/', new Response('kept'))));
      tab.url = `${server.url}tax90-beta/`;
      await tab.load();
      await tab.page.evaluate(() => navigator.serviceWorker.ready);
      await waitForCaches(tab, [mainCache, betaCache, 'another site']);
      // One the site's builds named before they named their scope.
      await tab.page.evaluate(() => caches.open('tax90-0123456789abcdef'));

      // A new build of the main copy: its old cache and the unscoped one go.
      const next = publish(main, 2);
      tab.url = `${server.url}tax90/`;
      await tab.load();
      await waitForCaches(tab, [`tax90 /tax90/ ${next.hash}`, betaCache, 'another site']);

      // No network: both copies start, from links with tracking tags.
      await server.close();
      serving = false;
      for (const [folder, build] of [['tax90/', '2'], ['tax90-beta/', '']]) {
        tab.url = `${server.url}${folder}?utm_source=newsletter&utm_medium=email`;
        await tab.load();
        await tab.waitForGolden('disclaimer');
        await tab.type(' ');
        await tab.waitForGolden('introduction');
        assert.deepEqual(await buildShown(tab), { page: build, style: build }, folder);
      }
      const kept = await tab.page.evaluate(() => caches.match('/another/').then((response) => response?.text()));
      assert.equal(kept, 'kept');
    } finally {
      if (serving) await server.close();
      rmSync(main, { recursive: true, force: true });
      rmSync(beta, { recursive: true, force: true });
    }
  });
});
