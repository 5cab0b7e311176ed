// Opens the built page in a headless browser (Chromium or Firefox ESR, see
// browser.mjs) and works it as a user would:
// keys typed into the terminal, buttons clicked, the screen read row by row
// from the terminal's buffer, every wait with a deadline and every failure
// with the screen printed.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ENGINE, launchBrowser } from './browser.mjs';

export { ENGINE };
import { serveSite } from './server.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO = join(HERE, '..', '..', '..');
export const SITE = process.env.TAX90_SITE ?? join(REPO, 'build-web', 'site');
export const GOLDEN_DIR = join(REPO, 'tests', 'golden');
export const WAIT_MS = 10000;

export const ROWS = 25;
export const COLUMNS = 80;

// A whole expected screen, shared with the pty tests: 25 lines of 80
// characters.
export function golden(name) {
  const lines = readFileSync(join(GOLDEN_DIR, `${name}.txt`), 'utf8').split('\n');
  if (lines.at(-1) === '') lines.pop();
  if (lines.length !== ROWS || lines.some((line) => [...line].length !== COLUMNS)) {
    throw new Error(`golden ${name} is not ${ROWS} lines of ${COLUMNS} characters`);
  }
  return lines;
}

// One browser and one server for a test file; a fresh page for each test.
export class Session {
  // options.beforeLoad: a function run in every page before its scripts;
  // options.scale: the browser's device pixel ratio (see browser.mjs);
  // options.extra: pages the server holds besides the site's (server.mjs).
  static async start(options = {}) {
    const session = new Session();
    session.beforeLoad = options.beforeLoad;
    session.server = await serveSite(SITE, options.extra);
    session.browser = await launchBrowser(ENGINE, options);
    return session;
  }

  async close() {
    await this.browser?.close();
    await this.server?.close();
  }

  // Opens the page and waits for the program to show its first screen.
  // options.url: another server's address; options.beforeLoad: a function
  // run in this page before its scripts, after the session's;
  // options.running: false to wait for the page's load alone;
  // options.javaScript: false to load it with JavaScript turned off.
  async open(viewport, options = {}) {
    const context = await this.browser.browser.createBrowserContext();
    const page = await context.newPage();
    if (viewport) await page.setViewport(viewport);
    if (options.javaScript === false) await page.setJavaScriptEnabled(false);
    const tab = new Tab(page, context, options.url ?? this.server.url);
    if (this.beforeLoad) await page.evaluateOnNewDocument(this.beforeLoad);
    if (options.beforeLoad) await page.evaluateOnNewDocument(options.beforeLoad);
    await tab.load(options.running ?? true);
    return tab;
  }
}

export class Tab {
  constructor(page, context, url) {
    this.page = page;
    this.context = context;
    this.url = url;
    this.errors = []; // console errors, page errors, CSP reports
    this.requests = [];
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warning') this.errors.push(message.text());
    });
    page.on('pageerror', (error) => this.errors.push(`page error: ${error.message}`));
    page.on('request', (request) => this.requests.push(request.url()));
  }

  // running: whether to wait for the program to run, or for the page's
  // load alone.
  async load(running = true) {
    await this.page.evaluateOnNewDocument(() => {
      window.tax90Violations = [];
      document.addEventListener('securitypolicyviolation', (event) => {
        window.tax90Violations.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    await this.page.goto(this.url, { waitUntil: 'load' });
    if (!running) return;
    await this.page.waitForFunction(() => window.tax90Terminal && document.body.dataset.program === 'running', {
      timeout: WAIT_MS,
    });
  }

  async close() {
    await this.context.close();
  }

  // The screen's 25 rows of 80 characters, from the terminal's buffer.
  async rows() {
    return this.page.evaluate(
      (rows, columns) => {
        const buffer = window.tax90Terminal.buffer.active;
        const out = [];
        for (let row = 0; row < rows; row += 1) {
          const line = buffer.getLine(buffer.viewportY + row);
          out.push((line ? line.translateToString(false, 0, columns) : '').padEnd(columns, ' '));
        }
        return out;
      },
      ROWS,
      COLUMNS,
    );
  }

  async cursor() {
    return this.page.evaluate(() => {
      const buffer = window.tax90Terminal.buffer.active;
      return { row: buffer.cursorY + 1, column: buffer.cursorX + 1 };
    });
  }

  // Waits until condition(rows) holds; throws with `what` and the screen.
  async waitFor(what, condition, timeoutMs = WAIT_MS) {
    const deadline = Date.now() + timeoutMs;
    let rows = await this.rows();
    while (!condition(rows)) {
      if (Date.now() > deadline) {
        throw new Error(`waited ${timeoutMs} ms for ${what}; the screen:\n${frameScreen(rows)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 15));
      rows = await this.rows();
    }
    return rows;
  }

  // Waits for text at (row, column), both from 1.
  waitForText(row, column, text, timeoutMs) {
    return this.waitFor(`"${text}" at row ${row} column ${column}`, (rows) => rows[row - 1].startsWith(text, column - 1), timeoutMs);
  }

  // Waits for the whole screen of a golden; on failure names the first row
  // that differs.
  async waitForGolden(name, timeoutMs = WAIT_MS) {
    const want = golden(name);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const rows = await this.rows();
      const differing = rows.findIndex((row, i) => row !== want[i]);
      if (differing < 0) return rows;
      if (Date.now() > deadline) {
        throw new Error(
          `the screen is not ${name}: row ${differing + 1} differs\n` +
            `  want: |${want[differing]}|\n   got: |${rows[differing]}|\nthe screen:\n${frameScreen(rows)}`,
        );
      }
      await new Promise((resolve) => setTimeout(resolve, 15));
    }
  }

  // Types keys into the terminal: each "\r" is the Enter key, each "\b"
  // Backspace, each "\x1b" Esc; other characters are typed as they are.
  async type(keys) {
    const names = { '\r': 'Enter', '\b': 'Backspace', '\x1b': 'Escape' };
    for (const ch of keys) {
      if (names[ch]) await this.page.keyboard.press(names[ch]);
      else await this.page.keyboard.type(ch);
    }
  }

  // Text committed to the terminal's input field as one input event with no
  // key events, as an input method, dictation or a phone keyboard's
  // suggestion does it.
  async commit(text) {
    await this.page.focus('#terminal textarea');
    if (ENGINE === 'chromium') {
      const client = await this.page.createCDPSession();
      await client.send('Input.insertText', { text });
      await client.detach();
    } else {
      await this.page.evaluate((t) => document.execCommand('insertText', false, t), text);
    }
  }

  // A word an input method is still composing in the terminal's input
  // field (underlined, not yet committed), as a phone keyboard holds the
  // word being typed. Chromium only.
  async compose(text) {
    await this.page.focus('#terminal textarea');
    const client = await this.page.createCDPSession();
    await client.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    await client.detach();
  }

  async press(key) {
    await this.page.keyboard.press(key);
  }

  async click(id) {
    await this.page.click(`#${id}`);
  }

  // A finger's tap on the element (a button by its id, or any selector).
  async tap(target) {
    await this.page.tap(/^[a-z0-9]+$/.test(target) ? `#${target}` : target);
  }

  async programState() {
    return this.page.evaluate(() => document.body.dataset.program);
  }

  // The element that has the keyboard: "terminal" when it is the terminal.
  async focused() {
    return this.page.evaluate(() => {
      const active = document.activeElement;
      if (active && document.getElementById('terminal').contains(active)) return 'terminal';
      return active ? active.id || active.tagName : 'none';
    });
  }

  // The page box of the first element matching selector, in CSS pixels.
  async box(selector) {
    return this.page.$eval(selector, (element) => {
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      return { left, top, right, bottom, width, height };
    });
  }

  // What of the element lies outside the view (the visual viewport): an
  // empty list when it is all in view.
  async outsideView(selector) {
    return this.page.$eval(selector, (element) => {
      const box = element.getBoundingClientRect();
      const view = window.visualViewport ?? { width: window.innerWidth, height: window.innerHeight };
      const out = [];
      if (box.width === 0 || box.height === 0) out.push('not shown');
      if (box.left < 0) out.push(`left ${box.left}`);
      if (box.top < 0) out.push(`top ${box.top}`);
      if (box.right > view.width + 0.5) out.push(`right ${box.right} > ${view.width}`);
      if (box.bottom > view.height + 0.5) out.push(`bottom ${box.bottom} > ${view.height}`);
      return out;
    });
  }

  // How far the page reaches past the view each way (0, 0 when it does not
  // scroll): the document and every element of the page.
  async overflow() {
    return this.page.evaluate(() => {
      const root = document.scrollingElement ?? document.documentElement;
      let width = root.scrollWidth - root.clientWidth;
      let height = root.scrollHeight - root.clientHeight;
      for (const element of [document.body, document.querySelector('main')]) {
        width = Math.max(width, element.scrollWidth - element.clientWidth);
        height = Math.max(height, element.scrollHeight - element.clientHeight);
      }
      return { width, height };
    });
  }

  async violations() {
    return this.page.evaluate(() => window.tax90Violations);
  }
}

// The screen with a ruler, for failure messages.
export function frameScreen(rows) {
  return rows.map((row, i) => `${String(i + 1).padStart(2)}|${row}|`).join('\n');
}

// Goes past the disclaimer and the introduction to the worksheet, checking
// each screen whole on the way.
export async function toWorksheet(tab) {
  await tab.waitForGolden('disclaimer');
  await tab.type(' ');
  await tab.waitForGolden('introduction');
  await tab.type(' ');
  await tab.waitForGolden('worksheet');
}

// Registers before and after hooks for one browser per test file and
// returns a function that opens a fresh page, closed after its test.
// options: as for Session.start.
export function usePage(t, options = {}) {
  let session;
  const opened = [];
  t.before(async () => {
    session = await Session.start(options);
  });
  t.afterEach(async () => {
    while (opened.length > 0) await opened.pop().close();
  });
  t.after(async () => {
    await session?.close();
  });
  return async (viewport, options) => {
    const tab = await session.open(viewport, options);
    opened.push(tab);
    return tab;
  };
}
