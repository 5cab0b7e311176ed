// The page's first module, run as soon as the page is parsed: it sizes the
// screen for the view, shows the program's first screen that came with the
// page (index.html) at that size, and keeps the keys pressed before the
// terminal is there (start.js hands them to the program).
export const COLUMNS = 80;
export const ROWS = 25;
export const FONT_FAMILY = "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace";
const MIN_FONT_SIZE = 5;
const MAX_FONT_SIZE = 64;
// Rows shorter than this, in CSS pixels, are too small to read: the strip
// shows the line being answered (upright, the worksheet so far above it)
// at a readable size.
const READABLE_ROW = 12;

// The space the page has: the layout viewport, which a pinch zoom leaves
// as it is (the screen keeps its size, and the pinch magnifies it), made
// shorter only by a soft keyboard that covers part of it without resizing
// it: the visual viewport then ends above the keyboard, so that the keys and
// the strip stay clear of it.
function viewSize() {
  const root = document.documentElement;
  const width = root.clientWidth || window.innerWidth;
  let height = root.clientHeight || window.innerHeight;
  const view = window.visualViewport;
  if (view) height = Math.min(height, view.height * view.scale);
  return { width, height };
}

// Sizes the screen's font so that its 80x25 cells fill as much of the view
// as the buttons leave, beside the screen or below it, whichever gives the
// larger screen. The size is worked out from the font's metrics as the
// terminal will size its cells (whole device pixels, so sizes do not scale
// evenly), before the terminal is there: the page's copy of the first
// screen takes that size at once, and the terminal draws its first screen
// at the size it keeps.
class Layout {
  constructor(parts) {
    this.terminal = null; // until its scripts have loaded
    this.parts = parts;
    this.pending = false;
    this.fontSize = MIN_FONT_SIZE;
    this.afterFit = () => {};
  }

  // The terminal, once there: its font is sized from now on.
  attach(terminal) {
    this.terminal = terminal;
    terminal.options.fontSize = this.fontSize;
  }

  // The space for the screen in each arrangement, the font size that fills
  // it, and whether the strip goes with it; the arrangement where the
  // screen would be larger. Beside the screen the buttons stand in one
  // narrow column, or two, or, where neither fits in the view's height, in
  // rows across the width the screen leaves; the strip goes with them
  // wherever the rows come out too small to read. (The page's parts are
  // measured at their least height: the strip's lines and what grows into
  // the space left come after.)
  arrange(view) {
    const { body, header, main, side, strip } = this.parts;
    const rowHeight = (size) => this.screenSize(size).height / ROWS;
    body.classList.add('fitting');
    const arrangements = [];
    for (const below of [false, true]) {
      body.classList.toggle('below', below);
      const style = getComputedStyle(main);
      const gap = parseFloat(style.rowGap) || 0;
      const room = view.height - header.offsetHeight - parseFloat(style.paddingBottom);
      const across = view.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      for (const columns of below ? ['rows'] : ['one-column', 'two-columns', 'wide']) {
        body.classList.toggle('one-column', columns === 'one-column');
        body.classList.toggle('wide', columns === 'wide');
        side.style.width = '';
        strip.hidden = true;
        let width = across;
        let height = room;
        let sideWidth = '';
        if (below) {
          height -= side.offsetHeight + gap;
        } else if (columns === 'wide') {
          // The screen as tall as the view allows, the buttons in the rest.
          width -= side.offsetWidth + gap;
          sideWidth = `${across - this.screenSize(this.largestFitting(width, height)).width - gap}px`;
          side.style.width = sideWidth;
        } else {
          width -= side.offsetWidth + gap;
        }
        let size = this.largestFitting(width, height);
        const withStrip = rowHeight(size) < READABLE_ROW;
        if (withStrip) {
          strip.hidden = false;
          if (below) {
            height -= strip.offsetHeight + gap;
            size = this.largestFitting(width, height);
          }
        }
        // Beside the screen, the strip needs more than one narrow column.
        const fits = below || (side.offsetHeight <= room && !(withStrip && columns === 'one-column'));
        arrangements.push({ below, columns, size, withStrip, width, height, sideWidth });
        if (fits) break;
      }
    }
    side.style.width = '';
    const beside = arrangements.filter((a) => !a.below).at(-1);
    const under = arrangements.find((a) => a.below);
    // Below wins only where it gives a clearly larger screen.
    return under.size > beside.size * 1.02 ? under : beside;
  }

  // Sizes the font for the view; once the terminal is open, checks the size
  // against the terminal's own measure and makes it smaller while it does
  // not fit after all.
  fit() {
    const { body, strip } = this.parts;
    const view = viewSize();
    document.documentElement.style.setProperty('--view-height', `${view.height}px`);
    const chosen = this.arrange(view);
    body.classList.toggle('below', chosen.below);
    body.classList.toggle('one-column', chosen.columns === 'one-column');
    body.classList.toggle('wide', chosen.columns === 'wide');
    this.parts.side.style.width = chosen.sideWidth;
    strip.hidden = !chosen.withStrip;
    body.classList.remove('fitting');
    this.chosen = chosen;
    this.fontSize = chosen.size;
    if (this.terminal) this.terminal.options.fontSize = chosen.size;
    const { width, height } = this.screenSize(chosen.size);
    this.setCells(width / COLUMNS, height / ROWS);
    this.verify();
  }

  // The size of the screen's cells for the first screen the page came with,
  // so that it lies where the terminal's screen will, at its size.
  setCells(width, height) {
    const style = this.parts.screen.style;
    style.setProperty('--cell-w', `${width}px`);
    style.setProperty('--cell-h', `${height}px`);
    style.setProperty('--font-size', `${this.fontSize}px`);
  }

  verify() {
    const { terminal, chosen } = this;
    const screen = terminal?.element?.querySelector('.xterm-screen');
    if (!screen) {
      this.afterFit();
      return;
    }
    const fits = () => screen.offsetWidth <= chosen.width && screen.offsetHeight <= chosen.height;
    for (let tries = 0; tries < 8 && !fits() && terminal.options.fontSize > MIN_FONT_SIZE; tries += 1) {
      terminal.options.fontSize -= 0.25;
    }
    this.fontSize = terminal.options.fontSize;
    const { width, height } = screen.getBoundingClientRect();
    if (width > 0) this.setCells(width / COLUMNS, height / ROWS);
    this.afterFit();
  }

  // The font's advance and height at a size, from the same text metrics
  // the terminal takes at that size (fonts do not scale evenly).
  measure(size) {
    this.context ??= new OffscreenCanvas(10, 10).getContext('2d');
    this.context.font = `${size}px ${FONT_FAMILY}`;
    const measured = this.context.measureText('W');
    return { width: measured.width, height: measured.fontBoundingBoxAscent + measured.fontBoundingBoxDescent };
  }

  // The font's advance and height for each pixel of its size, roughly.
  fontMetrics() {
    if (!this.metrics) {
      const { width, height } = this.measure(100);
      this.metrics = { width: width / 100, height: height / 100 };
    }
    return this.metrics;
  }

  // The screen's size at a font size, as the terminal sizes its cells: in
  // whole device pixels.
  screenSize(size) {
    const metrics = this.measure(size);
    const ratio = window.devicePixelRatio || 1;
    const cellWidth = Math.floor(metrics.width * ratio);
    const cellHeight = Math.ceil(metrics.height * ratio);
    return { width: Math.round((COLUMNS * cellWidth) / ratio), height: Math.round((ROWS * cellHeight) / ratio) };
  }

  // The largest font size (in quarter pixels) whose screen fits.
  largestFitting(width, height) {
    const metrics = this.fontMetrics();
    let size = Math.floor(Math.min(width / (COLUMNS * metrics.width), height / (ROWS * metrics.height)) * 4) / 4 + 0.25;
    size = Math.max(MIN_FONT_SIZE, Math.min(MAX_FONT_SIZE, size));
    while (size > MIN_FONT_SIZE) {
      const screen = this.screenSize(size);
      if (screen.width <= width && screen.height <= height) break;
      size -= 0.25;
    }
    return size;
  }

  // One fit for a burst of resize events.
  request() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.fit();
    });
  }
}


// The bytes the terminal sends for the keys that are not characters.
const KEY_BYTES = {
  Enter: '\r',
  Backspace: '\x7f',
  Escape: '\x1b',
  ArrowUp: '\x1b[A',
  ArrowDown: '\x1b[B',
  ArrowRight: '\x1b[C',
  ArrowLeft: '\x1b[D',
  Home: '\x1b[H',
  End: '\x1b[F',
  Insert: '\x1b[2~',
  Delete: '\x1b[3~',
  PageUp: '\x1b[5~',
  PageDown: '\x1b[6~',
  F1: '\x1bOP',
  F2: '\x1bOQ',
  F3: '\x1bOR',
  F4: '\x1bOS',
  F5: '\x1b[15~',
  F6: '\x1b[17~',
  F7: '\x1b[18~',
  F8: '\x1b[19~',
  F9: '\x1b[20~',
  F10: '\x1b[21~',
  F11: '\x1b[23~',
  F12: '\x1b[24~',
};

// Keys pressed on the page's first screen, before the terminal is there,
// as the terminal would send them, in order: kept until earlyKeys.send is
// set, then sent. Keys on the page's buttons are theirs.
export const earlyKeys = {
  kept: [],
  send: null,
  pressed: false,
  // The terminal takes the keys from now on.
  end() {
    document.removeEventListener('keydown', earlyKey);
    for (const button of earlyButtons) button.removeEventListener('click', earlyButton);
  },
};

function keep(bytes) {
  if (earlyKeys.send) earlyKeys.send(bytes);
  else earlyKeys.kept.push(bytes);
}

function earlyKey(event) {
  if (event.target !== document.body && event.target !== document.documentElement) return;
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
  const bytes = [...event.key].length === 1 ? event.key : KEY_BYTES[event.key];
  if (bytes === undefined) return;
  event.preventDefault();
  earlyKeys.pressed = true;
  keep(bytes);
}
document.addEventListener('keydown', earlyKey);

// The bytes a terminal sends for the keys the page's buttons stand for
// (their data-key). The buttons act on the first screen too, in order with
// the keyboard's; tax90.js answers them once the terminal is there.
export const BUTTON_BYTES = { enter: '\r', escape: '\x1b', backspace: '\x7f', f9: KEY_BYTES.F9, f10: KEY_BYTES.F10 };
const earlyButtons = [...document.querySelectorAll('#controls button[data-key]')];
function earlyButton(event) {
  const bytes = BUTTON_BYTES[event.currentTarget.dataset.key];
  if (bytes !== undefined) keep(bytes);
  // The keyboard goes back to the screen, as it does once the terminal is
  // there.
  event.currentTarget.blur();
}
for (const button of earlyButtons) button.addEventListener('click', earlyButton);

const body = document.body;
// The help is open where there is room for it.
const help = document.getElementById('help');
help.open = window.innerWidth >= 900 && window.innerHeight >= 700;
const strip = document.getElementById('strip');
// The on-screen Enter, Esc and Backspace are for anyone until a keyboard's
// key has been pressed (tax90.js takes them away then where the pointer is
// fine).
body.classList.add('touch');
export const layout = new Layout({
  body,
  header: document.querySelector('header'),
  main: document.querySelector('main'),
  side: document.getElementById('side'),
  strip,
  screen: document.getElementById('terminal'),
});
layout.fit();
// Until the terminal is there.
const early = () => layout.request();
window.addEventListener('resize', early);
window.visualViewport?.addEventListener('resize', early);
layout.endEarly = () => {
  window.removeEventListener('resize', early);
  window.visualViewport?.removeEventListener('resize', early);
};
body.classList.add('sized');
performance.mark('tax90-screen-shown');
// Resolves once the frame that first shows that screen is drawn (a task
// queued from an animation frame runs after that frame), however late the
// page's other scripts come to wait for it.
export const screenDrawn = new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
});
