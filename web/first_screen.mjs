// Writes the page (index.html) with the program's first screen already in
// it, so that the browser paints that screen with the page itself, before
// any script has run. The screen comes from the program: its WebAssembly
// is run here in node up to its first wait for a key, and the cells of its
// last frame then are written as the page's copy of the screen writes every
// frame (screen_copy.js); the build stops on a glyph the copy would not
// draw as the terminal does. The page's style sheets are linked with their
// content's hash as the address's query: a browser that keeps a style sheet
// in memory for as long as the server's dates let it takes a new build's
// sheet as a new one.
// Usage: node first_screen.mjs SITE_DIR TEMPLATE OUTPUT
import { createHash } from 'node:crypto';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { COPY_COLUMNS, COPY_ROWS, drawnAlike, rowMarkup } from './screen_copy.js';

const [site, template, output] = process.argv.slice(2);
const PLACE = '<div id="terminal" role="region" aria-label="tax90 screen"></div>';

// The program's last frame up to its first wait for a key: its cells and
// its cursor.
async function firstFrame() {
  // An ES module in a file named .js, which Node.js 18 loads as CommonJS:
  // loaded from a copy named .mjs.
  const dir = mkdtempSync(join(tmpdir(), 'tax90-first-screen-'));
  let createProgram;
  try {
    copyFileSync(`${site}/tax90_program.js`, join(dir, 'tax90_program.mjs'));
    ({ default: createProgram } = await import(pathToFileURL(join(dir, 'tax90_program.mjs')).href));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  let frame = null;
  let waiting;
  const firstWait = new Promise((resolve) => {
    waiting = resolve;
  });
  const host = {
    inputLength: () => 0,
    takeInput: () => 0,
    waitForInput: () => {
      waiting();
      return new Promise(() => {});
    },
    write: () => {},
    cells: (cells, cursorRow, cursorColumn) => {
      frame = { cells: Uint32Array.from(cells), cursorRow, cursorColumn };
    },
    programEnded: () => {
      throw new Error('the program ended before it waited for a key');
    },
  };
  createProgram({
    tax90Host: host,
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(readFileSync(`${site}/tax90_program.wasm`), imports).then(
        ({ instance, module }) => done(instance, module),
        (error) => {
          console.error(error);
          process.exit(1);
        },
      );
      return {};
    },
  });
  await firstWait;
  if (frame === null) throw new Error('the program drew nothing before it waited for a key');
  return frame;
}

const { cells, cursorRow, cursorColumn } = await firstFrame();
const rows = [];
for (let y = 0; y < COPY_ROWS; y += 1) {
  const line = cells.subarray(y * COPY_COLUMNS, (y + 1) * COPY_COLUMNS);
  line.forEach((cell, x) => {
    if (!drawnAlike(cell & 0xffff)) {
      throw new Error(`row ${y + 1} column ${x + 1}: ${String.fromCharCode(cell & 0xffff)} is not drawn here as the terminal draws it`);
    }
  });
  rows.push(`<div elementtiming="tax90-first-screen">${rowMarkup(line, cursorRow === y + 1 ? cursorColumn : 0)}</div>`);
}
const stamp = (name) => `${name}?v=${createHash('sha256').update(readFileSync(`${site}/${name}`)).digest('hex').slice(0, 16)}`;
const page = readFileSync(template, 'utf8').replace(
  /<link rel="stylesheet" href="([^"?]+)">/g,
  (_, name) => `<link rel="stylesheet" href="${stamp(name)}">`,
);
if (!page.includes(PLACE)) throw new Error(`${template} has no ${PLACE}`);
const screen = `<div id="terminal" role="region" aria-label="tax90 screen"><div id="early">\n${rows.join('\n')}\n</div></div>`;
writeFileSync(output, page.replace(PLACE, screen));
