// Writes the page (index.html) with the program's first screen already in
// it, so that the browser paints that screen with the page itself, before
// any script has run. The screen comes from the program: its WebAssembly
// is run here in node up to its first wait for a key, and its output is
// parsed by the same terminal the page uses; each cell becomes text in a
// span whose classes give its colours (tax90.css), each full block a
// coloured space, so that the frame is solid whatever the fonts. The
// page's style sheets are linked with their content's hash as the address's
// query: a browser that keeps a style sheet in memory for as long as the
// server's dates let it takes a new build's sheet as a new one.
// Usage: node first_screen.mjs SITE_DIR TEMPLATE OUTPUT
import { createHash } from 'node:crypto';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [site, template, output] = process.argv.slice(2);
const COLUMNS = 80;
const ROWS = 25;
const PLACE = '<div id="terminal" role="region" aria-label="tax90 screen"></div>';
const FULL_BLOCK = '\u2588';

// The program's output up to its first wait for a key.
async function firstFrames() {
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
  const frames = [];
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
    write: (bytes) => frames.push(bytes),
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
  return frames;
}

function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The colour index (0-15) of a cell's foreground or background; the
// terminal's default colours are the console's light grey on black.
function colour(cell, which) {
  const fg = which === 'f';
  if (fg ? cell.isFgDefault() : cell.isBgDefault()) return fg ? 7 : 0;
  if (!(fg ? cell.isFgPalette() : cell.isBgPalette())) throw new Error('a cell has a colour outside the 16');
  const index = fg ? cell.getFgColor() : cell.getBgColor();
  if (index > 15) throw new Error(`a cell has colour ${index}, outside the 16`);
  return index;
}

const frames = await firstFrames();
globalThis.window ??= globalThis;
globalThis.self ??= globalThis;
const { Terminal } = createRequire(import.meta.url)(`${site}/xterm.js`);
const terminal = new Terminal({ cols: COLUMNS, rows: ROWS, scrollback: 0, allowProposedApi: true });
for (const bytes of frames) await new Promise((resolve) => terminal.write(bytes, resolve));
const all = frames.map((bytes) => Buffer.from(bytes).toString('latin1')).join('');
const cursorShown = all.lastIndexOf('\x1b[?25l') <= all.lastIndexOf('\x1b[?25h');
const buffer = terminal.buffer.active;

const rows = [];
for (let y = 0; y < ROWS; y += 1) {
  const line = buffer.getLine(y);
  const runs = [];
  for (let x = 0; x < COLUMNS; x += 1) {
    const cell = line.getCell(x);
    if (cell.getWidth() !== 1) throw new Error(`row ${y + 1} column ${x + 1} is not one cell wide`);
    if (cell.isInverse() || cell.isBold() || cell.isUnderline() || cell.isBlink() || cell.isInvisible()) {
      throw new Error(`row ${y + 1} column ${x + 1} has an attribute this page does not draw`);
    }
    let text = cell.getChars() || ' ';
    let classes;
    if (text === FULL_BLOCK) {
      classes = `k b${colour(cell, 'f')}`;
      text = ' ';
    } else if (/[\u2500-\u259f]/.test(text)) {
      throw new Error(`row ${y + 1} column ${x + 1}: ${text} is not drawn here yet`);
    } else {
      classes = `f${colour(cell, 'f')} b${colour(cell, 'b')}`;
    }
    if (cursorShown && y === buffer.cursorY && x === buffer.cursorX) classes += ' cursor';
    if (runs.length > 0 && runs.at(-1).classes === classes) runs.at(-1).text += text;
    else runs.push({ classes, text });
  }
  rows.push(`<div elementtiming="tax90-first-screen">${runs.map((run) => `<span class="${run.classes}">${escapeHtml(run.text)}</span>`).join('')}</div>`);
}
const stamp = (name) => `${name}?v=${createHash('sha256').update(readFileSync(`${site}/${name}`)).digest('hex').slice(0, 16)}`;
const page = readFileSync(template, 'utf8').replace(
  /<link rel="stylesheet" href="([^"?]+)">/g,
  (_, name) => `<link rel="stylesheet" href="${stamp(name)}">`,
);
if (!page.includes(PLACE)) throw new Error(`${template} has no ${PLACE}`);
const screen = `<div id="terminal" role="region" aria-label="tax90 screen"><div id="early">\n${rows.join('\n')}\n</div></div>`;
writeFileSync(output, page.replace(PLACE, screen));
