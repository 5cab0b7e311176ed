// Figures of the browser edition in Chromium, printed, gating nothing: the
// bytes the page transfers, navigation to the complete first screen painted
// and to the answer of a key pressed on it painted beside an empty page's
// load, key to frame, frame to the screen reader's rows, and what the page
// costs while it waits for a key.
import { readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { SITE, Session, toWorksheet } from '../test/support/page.mjs';

const LOADS = Number(process.env.TAX90_BENCH_LOADS ?? 25);
const KEYS = Number(process.env.TAX90_BENCH_KEYS ?? 200);
const IDLE_MS = 5000;

function quantile(sorted, q) {
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1));
  return sorted[index];
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const fmt = (v) => v.toFixed(2);
  return `median ${fmt(quantile(sorted, 0.5))} ms, min ${fmt(sorted[0])}, p25 ${fmt(quantile(sorted, 0.25))}, p75 ${fmt(quantile(sorted, 0.75))}, p99 ${fmt(quantile(sorted, 0.99))}, max ${fmt(sorted.at(-1))} (n=${sorted.length})`;
}

// Counts the timers and animation frames the page asks for, from before its
// own scripts run.
function countTimers() {
  window.tax90Timers = { setTimeout: 0, setInterval: 0, requestAnimationFrame: 0 };
  for (const name of Object.keys(window.tax90Timers)) {
    const original = window[name].bind(window);
    window[name] = (...args) => {
      window.tax90Timers[name] += 1;
      return original(...args);
    };
  }
}

// When the page's first screen was painted: the rows of the copy that comes
// in the page carry an element timing each, all painted in one frame; the
// latest of them, once all 25 are there (undefined until then).
function firstScreenPainted() {
  return new Promise((resolve) => {
    const observer = new PerformanceObserver((list) => {
      const rows = list.getEntries().filter((entry) => entry.identifier === 'tax90-first-screen');
      observer.disconnect();
      resolve(rows.length === 25 ? Math.max(...rows.map((entry) => entry.renderTime)) : undefined);
    });
    observer.observe({ type: 'element', buffered: true });
    setTimeout(() => resolve(undefined), 2000);
  });
}

// The page's own requests, before it shows its first screen and to the
// terminal's first drawing (as its resource timings list them), then what
// the service worker fetches to keep the site's files; each file's gzip
// size as a server would send it compressed.
async function transferFigures(session) {
  const tab = await session.open();
  await tab.waitForGolden('disclaimer');
  await tab.page.waitForFunction(() => performance.getEntriesByName('tax90-terminal-drawn').length > 0, { timeout: 10000 });
  // Asked for before the terminal's first drawing; before layout.js showed
  // the page's first screen.
  const own = await tab.page.evaluate(() => {
    const end = performance.getEntriesByName('tax90-terminal-drawn')[0].startTime;
    return [performance.getEntriesByType('navigation')[0], ...performance.getEntriesByType('resource')]
      .filter((entry) => entry.startTime <= end)
      .map((entry) => entry.name);
  });
  const toShown = await tab.page.evaluate(() => {
    const end = performance.getEntriesByName('tax90-screen-shown')[0].startTime;
    return [performance.getEntriesByType('navigation')[0], ...performance.getEntriesByType('resource')]
      .filter((entry) => entry.startTime <= end)
      .map((entry) => entry.name);
  });
  await tab.page.evaluate(() => navigator.serviceWorker.ready);
  await tab.page.waitForFunction(async () => (await caches.keys()).length > 0, { timeout: 10000 });
  await tab.close();
  const report = (title, paths, note = '') => {
    let raw = 0;
    let gzip = 0;
    console.log(title);
    for (const path of paths) {
      const body = readFileSync(join(SITE, path === '/' ? 'index.html' : path));
      const packed = gzipSync(body, { level: 9 }).length;
      raw += body.length;
      gzip += packed;
      console.log(`  ${path.padEnd(24)} ${String(body.length).padStart(8)} raw ${String(packed).padStart(8)} gzip`);
    }
    console.log(`  ${'all'.padEnd(24)} ${String(raw).padStart(8)} raw ${String(gzip).padStart(8)} gzip (${(gzip / 1024).toFixed(1)} KiB${note})`);
  };
  const paths = (urls) => urls.map((url) => new URL(url).pathname);
  const pagePaths = paths(own);
  report('Bytes the page asks for before it shows its first screen (the copy in the page):', paths(toShown));
  report('Bytes the page transfers to the terminal\'s first drawing (every request it makes):', pagePaths, ', target at most 160 KiB');
  // What the server sent besides: the page's screen text module, the
  // worker's script and the files it keeps.
  const rest = session.server.served.filter((response) => !response.extra).map((response) => response.path);
  for (const path of pagePaths) rest.splice(rest.indexOf(path), 1);
  report(
    'Bytes fetched after the terminal\'s first drawing: the screen text module, the service worker, and the files it keeps for offline use:',
    rest,
    '; the worker\'s past the browser\'s own cache, each checked against its hash',
  );
}

// Presses a key (Space, which the disclaimer takes for any key) as soon as
// the page's first screen is drawn (in the task after the frame that first
// shows it: the element timing of its paint is reported some frames
// later), and notes when its answer (the introduction) is first painted:
// by the page's copy of the screen (each row made again is reported
// painted as a new element), or in the terminal's first drawing where that
// comes first.
function pressOnFirstScreen() {
  const live = { key: undefined, copy: undefined, terminal: undefined };
  window.tax90Live = live;
  const press = () => {
    live.key = performance.now();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true }));
  };
  const shown = new MutationObserver(() => {
    if (!document.body?.classList.contains('sized')) return;
    shown.disconnect();
    requestAnimationFrame(() => setTimeout(press, 0));
  });
  shown.observe(document, { attributes: true, attributeFilter: ['class'], subtree: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.identifier === 'tax90-screen' && entry.element?.textContent.includes('estimate your 1990')) {
        live.copy ??= entry.renderTime;
      }
    }
  }).observe({ type: 'element', buffered: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name === 'tax90-terminal-drawn' && live.key !== undefined) live.terminal ??= entry.startTime;
    }
  }).observe({ type: 'mark' });
}

// Navigation to the first screen painted (the page's copy), to the answer
// of a key pressed then painted (the live screen), to the first frame
// parsed into the terminal and to the terminal's first drawing, and to an
// empty page's load event, each in a new browser context (nothing cached);
// the two alternate so that both see the same machine.
async function firstScreenFigures(session) {
  const painted = [];
  const answered = [];
  const keyAfter = [];
  const parsed = [];
  const drawn = [];
  const empty = [];
  const compile = [];
  for (let i = 0; i < LOADS; i += 1) {
    const tab = await session.open(undefined, { beforeLoad: pressOnFirstScreen });
    await tab.waitForGolden('introduction');
    painted.push(await tab.page.evaluate(firstScreenPainted));
    const timing = await tab.page.evaluate(async () => {
      const mark = (name) => performance.getEntriesByName(name)[0]?.startTime;
      for (let tries = 0; tries < 200 && mark('tax90-terminal-drawn') === undefined; tries += 1) {
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      const resource = (name) => performance.getEntriesByType('resource').find((entry) => entry.name.endsWith(name));
      return {
        parsed: mark('tax90-first-frame'),
        drawn: mark('tax90-terminal-drawn'),
        live: window.tax90Live,
        wasmStart: resource('/tax90_program.wasm')?.startTime,
        terminalLoaded: Math.max(resource('/xterm.js')?.responseEnd ?? 0, resource('/addon-canvas.js')?.responseEnd ?? 0),
      };
    });
    const { key, copy, terminal } = timing.live;
    if (key === undefined) throw new Error('no key was pressed: the first screen was not shown');
    const answer = Math.min(copy ?? Infinity, terminal ?? Infinity);
    if (answer === Infinity) throw new Error('the key pressed on the first screen was not answered on the screen');
    answered.push(answer);
    keyAfter.push(key - painted.at(-1));
    parsed.push(timing.parsed);
    drawn.push(timing.drawn);
    compile.push(timing.wasmStart - timing.terminalLoaded);
    await tab.close();
    const blank = await session.browser.browser.createBrowserContext();
    const page = await blank.newPage();
    await page.goto(`${session.server.url}empty.html`, { waitUntil: 'load' });
    empty.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    await blank.close();
  }
  const median = (values) => quantile([...values].sort((a, b) => a - b), 0.5);
  if (painted.some((time) => time === undefined)) throw new Error('a load painted fewer than 25 rows of the first screen');
  console.log(`Navigation to the first complete screen painted (the program's first screen that comes in the page), ${LOADS} cold loads:`);
  console.log(`  ${summary(painted)}`);
  console.log(`Navigation to the live screen: the answer to a key pressed as soon as the first screen was painted (the introduction after the disclaimer) painted, same loads:`);
  console.log(`  ${summary(answered)}`);
  console.log('  the key pressed after the first screen was painted (negative: before its paint was reported done):');
  console.log(`  ${summary(keyAfter)}`);
  console.log(`Navigation to the program's first frame parsed into the terminal, same loads:`);
  console.log(`  ${summary(parsed)}`);
  console.log(`Navigation to the terminal's first drawing (it takes the page's copy's place), same loads:`);
  console.log(`  ${summary(drawn)}`);
  console.log(`Navigation to an empty page's load event, ${LOADS} cold loads in the same run:`);
  console.log(`  ${summary(empty)}`);
  console.log(`  first complete screen painted / empty page: ${(median(painted) / median(empty)).toFixed(2)}x (medians; target at most 5x)`);
  console.log(`  live screen / empty page: ${(median(answered) / median(empty)).toFixed(2)}x (medians; target at most 5x)`);
  console.log(`  terminal's first drawing / empty page: ${(median(drawn) / median(empty)).toFixed(2)}x`);
  console.log(`  first frame parsed / empty page: ${(median(parsed) / median(empty)).toFixed(2)}x`);
  console.log('The program\'s WebAssembly request, against the end of the terminal\'s scripts (negative: it started while they loaded):');
  console.log(`  ${summary(compile)}`);
}

async function keyFigures(session) {
  const tab = await session.open();
  await toWorksheet(tab);
  await tab.type('S\r2\r');
  await tab.waitForText(4, 30, '? ');
  await tab.page.evaluate(() => {
    const terminal = window.tax90Terminal;
    const write = terminal.write.bind(terminal);
    window.tax90KeyTimes = [];
    let pressed = null;
    document.addEventListener('keydown', () => {
      pressed = performance.now();
    }, true);
    terminal.write = (data, done) =>
      write(data, () => {
        if (pressed !== null) window.tax90KeyTimes.push(performance.now() - pressed);
        pressed = null;
        done?.();
      });
  });
  for (let i = 0; i < KEYS; i += 1) {
    await tab.press(i % 2 === 0 ? '7' : 'Backspace');
    await tab.page.waitForFunction((n) => window.tax90KeyTimes.length >= n, { timeout: 5000 }, i + 1);
  }
  const times = await tab.page.evaluate(() => window.tax90KeyTimes);
  await tab.close();
  console.log(`Key (keydown) to its frame written into the terminal, ${times.length} keys (a digit, then Backspace):`);
  console.log(`  ${summary(times)}`);
}

// Each frame of the worked example to the screen reader's rows showing the
// screen: the time from the frame written into the terminal (the page's own
// work after it included) to the rows first holding the screen's text as
// that frame or a later one left it, keys typed 60 ms apart.
async function rowsFigures(session) {
  const tab = await session.open();
  await toWorksheet(tab);
  await tab.page.evaluate(() => {
    const terminal = window.tax90Terminal;
    const tree = document.querySelector('#terminal .xterm-accessibility-tree');
    const unframed = (text) => text.replace(/[\u2500-\u259f\u00a0]/g, ' ').trimEnd();
    const shown = () => [...tree.children].map((row) => unframed(row.textContent)).join('\n');
    const screen = () => {
      const buffer = terminal.buffer.active;
      const rows = [];
      for (let y = 0; y < terminal.rows; y += 1) rows.push(unframed(buffer.getLine(buffer.viewportY + y).translateToString(true)));
      return rows.join('\n');
    };
    window.tax90RowLags = [];
    // The frames whose screen the rows have not shown yet.
    const waiting = [];
    let want = null;
    const check = () => {
      if (waiting.length === 0 || shown() !== want) return;
      const now = performance.now();
      for (const written of waiting.splice(0)) window.tax90RowLags.push(now - written);
    };
    new MutationObserver(check).observe(tree, { childList: true, characterData: true, subtree: true });
    const write = terminal.write.bind(terminal);
    terminal.write = (data, done) =>
      write(data, () => {
        waiting.push(performance.now());
        done?.();
        want = screen();
        check();
      });
  });
  for (const key of 'S\r2\r30000\r0\rR100\r13.5\r10000\r0\r0\r5000\r1000\r500\r') {
    await tab.type(key);
    await new Promise((resolve) => setTimeout(resolve, 60));
  }
  await tab.waitForGolden('regular-result');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const lags = await tab.page.evaluate(() => window.tax90RowLags);
  await tab.close();
  console.log('A frame written into the terminal to the screen reader\'s rows showing the screen, the worked example typed 60 ms a key:');
  console.log(`  ${summary(lags)}`);
}

async function idleFigures(session) {
  const at = async (what, reach, waitMs = IDLE_MS) => {
    const tab = await session.open();
    await reach(tab);
    // Past the first screen's own work (its paint, the terminal's resize
    // observer, the accessibility tree's first update).
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const client = await tab.page.createCDPSession();
    await client.send('Performance.enable');
    const metrics = async () => {
      const { metrics: list } = await client.send('Performance.getMetrics');
      return Object.fromEntries(list.map(({ name, value }) => [name, value]));
    };
    const timersBefore = await tab.page.evaluate(() => ({ ...window.tax90Timers }));
    const trace = join(tmpdir(), `tax90-idle-${process.pid}.json`);
    await tab.page.tracing.start({ path: trace, categories: ['devtools.timeline', 'blink'] });
    const before = await metrics();
    await new Promise((resolve) => setTimeout(resolve, waitMs));
    const after = await metrics();
    await tab.page.tracing.stop();
    const events = JSON.parse(readFileSync(trace, 'utf8')).traceEvents;
    rmSync(trace);
    const frames = events.filter((event) => event.name === 'WebFrameWidgetImpl::BeginMainFrame').length;
    const paints = events.filter((event) => event.name === 'LocalFrameView::RunPaintLifecyclePhase').length;
    const timersAfter = await tab.page.evaluate(() => ({ ...window.tax90Timers }));
    const delta = (name) => after[name] - before[name];
    const timers = Object.keys(timersAfter).map((name) => `${name} ${timersAfter[name] - timersBefore[name]}`);
    console.log(`  ${what}: ScriptDuration ${(delta('ScriptDuration') * 1000).toFixed(2)} ms, TaskDuration ${(delta('TaskDuration') * 1000).toFixed(2)} ms, LayoutCount ${delta('LayoutCount')}, RecalcStyleCount ${delta('RecalcStyleCount')}; timers: ${timers.join(', ')}; frames ${frames}, paints ${paints}`);
    await client.detach();
    await tab.close();
  };
  console.log(`Cost while waiting for a key, over ${IDLE_MS / 1000} s (browser performance metrics):`);
  await at('the readings alone (no wait between them), at the disclaimer', (tab) => tab.waitForGolden('disclaimer'), 0);
  await at('an empty page, for comparison', async (tab) => {
    await tab.page.goto('about:blank');
    await tab.page.evaluate(() => {
      window.tax90Timers = { setTimeout: 0, setInterval: 0, requestAnimationFrame: 0 };
    });
  });
  await at('at the disclaimer', (tab) => tab.waitForGolden('disclaimer'));
  await at('at the filing-status field, cursor shown', async (tab) => {
    await toWorksheet(tab);
  });
}

const session = await Session.start({
  beforeLoad: countTimers,
  extra: { '/empty.html': '<!doctype html><html lang="en"><title>empty</title></html>' },
});
try {
  await transferFigures(session);
  await firstScreenFigures(session);
  await keyFigures(session);
  await rowsFigures(session);
  await idleFigures(session);
} finally {
  await session.close();
}
