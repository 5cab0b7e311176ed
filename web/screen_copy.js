// The page's own copy of the program's screen, which shows the program's
// frames until the terminal is there: 25 rows of coloured text, each run of
// cells of the same look a span whose classes give its colours (tax90.css).
// first_screen.mjs writes the first screen into index.html with it at build
// time; start.js paints each later frame into the same rows as the program
// hands it over, from the program's cells (browser_terminal.hpp), only the
// rows that changed. The full and half blocks are drawn as coloured areas
// (gapless, whatever the fonts), as the terminal draws them; blinking
// cells are shown steady in their colours, as the terminal shows them.
export const COPY_COLUMNS = 80;
export const COPY_ROWS = 25;

// A cell as the program hands it over: the glyph's code point in bits 0-15,
// the foreground (0-15) in bits 16-19, the background (0-7) in bits 20-22,
// the blink in bit 23.
const GLYPH = 0xffff;
const COLOURS = 0x7f0000;

const FULL_BLOCK = 0x2588;
// The half blocks, each drawn by a class that paints its half of the cell
// in the foreground.
const HALF_BLOCKS = [0x2580, 0x2584, 0x258c, 0x2590];
const HALF_CLASSES = ['upper', 'lower', 'left', 'right'];

// Whether the copy draws a glyph as the terminal does: the terminal draws
// the block and line characters itself, and the copy draws only these
// blocks so; any other glyph both take from the font.
export function drawnAlike(codePoint) {
  return codePoint < 0x2500 || codePoint > 0x259f || codePoint === FULL_BLOCK || HALF_BLOCKS.includes(codePoint);
}

// What decides a cell's classes: its colours (the blink aside), and for a
// block which block it is (a full block shows its foreground alone).
function lookOf(cell) {
  const glyph = cell & GLYPH;
  if (glyph === FULL_BLOCK) return 0x1000000 | (cell & 0xf0000);
  const half = glyph >= 0x2580 && glyph <= 0x2590 ? HALF_BLOCKS.indexOf(glyph) : -1;
  return half < 0 ? cell & COLOURS : ((half + 2) << 24) | (cell & COLOURS);
}

function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\u00a0/g, '&nbsp;');
}

// One run of cells of the same look, from cells[from] to before cells[to].
function runMarkup(cells, from, to, cursor) {
  const look = lookOf(cells[from]);
  const foreground = (cells[from] >>> 16) & 15;
  const background = (cells[from] >>> 20) & 7;
  let classes;
  let text = '';
  if (look >>> 24 === 0) {
    classes = `f${foreground} b${background}`;
    for (let x = from; x < to; x += 1) text += String.fromCharCode(cells[x] & GLYPH);
    text = escapeHtml(text);
  } else {
    classes = look >>> 24 === 1 ? `b${foreground}` : `f${foreground} b${background} ${HALF_CLASSES[(look >>> 24) - 2]}`;
    text = ' '.repeat(to - from);
  }
  return `<span class="${cursor ? `${classes} cursor` : classes}">${text}</span>`;
}

// The markup of one row (its 80 cells) with the cursor at cursorColumn
// (1-80; 0 where it is not in this row): the cursor's cell is a run of its
// own.
export function rowMarkup(cells, cursorColumn) {
  const cursor = cursorColumn - 1;
  let markup = '';
  let from = 0;
  while (from < COPY_COLUMNS) {
    let to = from + 1;
    if (from !== cursor) {
      const look = lookOf(cells[from]);
      while (to < COPY_COLUMNS && to !== cursor && lookOf(cells[to]) === look) to += 1;
    }
    markup += runMarkup(cells, from, to, from === cursor);
    from = to;
  }
  return markup;
}

// The copy in the page (the element holding its 25 rows), brought up to
// date with each frame the program hands over.
export class ScreenCopy {
  constructor(element) {
    this.element = element;
    this.shown = null; // the cells the rows show, once known
    this.cursorRow = 0;
    this.cursorColumn = 0;
  }

  // Paints a frame: cells, row by row; the cursor at cursorRow (1-25; 0
  // when hidden) and cursorColumn. The first frame is the screen the page
  // came with (first_screen.mjs wrote it from this very frame): it is only
  // taken note of. Each row that then shows another cell or gains or loses
  // the cursor gets new content, a block of its own, so that its paint is
  // reported as a new element's while the row's own first paint still is.
  show(cells, cursorRow, cursorColumn) {
    if (this.shown === null) {
      this.shown = Uint32Array.from(cells);
      this.cursorRow = cursorRow;
      this.cursorColumn = cursorColumn;
      return;
    }
    const rows = this.element.children;
    for (let y = 0; y < COPY_ROWS; y += 1) {
      const from = y * COPY_COLUMNS;
      const cursorHere = cursorRow === y + 1 ? cursorColumn : 0;
      let same = cursorHere === (this.cursorRow === y + 1 ? this.cursorColumn : 0);
      for (let x = from; same && x < from + COPY_COLUMNS; x += 1) same = cells[x] === this.shown[x];
      if (same) continue;
      const line = cells.subarray(from, from + COPY_COLUMNS);
      this.shown.set(line, from);
      rows[y].innerHTML = `<div elementtiming="tax90-screen">${rowMarkup(line, cursorHere)}</div>`;
    }
    this.cursorRow = cursorRow;
    this.cursorColumn = cursorColumn;
  }
}
