// The page's host for the program: an 80x25 terminal that shows the
// program's frames and hands it the bytes typed or committed, the on-screen
// keys, a copy of the screen as text, a magnified strip of the line being
// answered on small screens, starting again once the program has ended, and
// the service worker that lets the page start offline.
import createTax90Program from './tax90_program.js';
import { programModule } from './start.js';

const COLUMNS = 80;
const ROWS = 25;

// The console's 16 colours in the slots of the ANSI indexes its renderer
// sends: PC blue is ANSI 4, PC red ANSI 1, PC brown (not dark yellow)
// ANSI 3, and so on; the light ones are the ANSI bright colours.
const THEME = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  cursorAccent: '#000000',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};

// The bytes a terminal sends for the keys the page's buttons stand for.
const KEYS = {
  enter: '\r',
  escape: '\x1b',
  backspace: '\x7f',
  f9: '\x1b[20~',
  f10: '\x1b[21~',
};
const HIDE_CURSOR = '\x1b[?25l';
const ESC = '\x1b';
// Longer than the program's own wait after an Esc for the rest of a
// sequence (50 ms).
const ESCAPE_GAP_MS = 80;

const BASE_FONT_SIZE = 16;
const MIN_FONT_SIZE = 5;
const MAX_FONT_SIZE = 64;
// Rows shorter than this, in CSS pixels, are too small to read: the strip
// shows the line being answered at a readable size.
const READABLE_ROW = 12;
// The frame's block and line characters, which a screen reader would read
// out one by one.
const FRAME_CHARACTERS = /[\u2500-\u259f]/g;
const encoder = new TextEncoder();

// The program's side of the page: the input bytes it has not taken yet, its
// wait for more, its frames, and its end.
class ProgramHost {
  constructor(terminal, onFirstFrame, onFrame, onEnd) {
    this.terminal = terminal;
    this.onFirstFrame = onFirstFrame;
    this.onFrame = onFrame;
    this.onEnd = onEnd;
    this.chunks = [];
    this.length = 0;
    this.wake = null;
    this.restart = null;
    this.firstFrame = true;
    this.held = [];
    this.escapeUntil = 0;
  }

  // Queues bytes for the program and ends its wait if it is waiting. What
  // follows a lone Esc is held until the program's wait after an Esc has
  // passed, so that Esc then another key, tapped or typed quickly, is not
  // read as one sequence (Esc then F10 as Alt+F10).
  send(text) {
    if (this.restart) return; // the program has ended: keys go nowhere
    if (this.held.length > 0 || performance.now() < this.escapeUntil) {
      this.held.push(text);
      if (this.held.length === 1) setTimeout(() => this.release(), this.escapeUntil - performance.now());
      return;
    }
    this.deliver(text);
  }

  deliver(text) {
    const bytes = encoder.encode(text);
    if (bytes.length === 0) return;
    this.chunks.push(bytes);
    this.length += bytes.length;
    if (text === ESC) this.escapeUntil = performance.now() + ESCAPE_GAP_MS;
    if (this.wake) this.wake(1);
  }

  // Hands over what was held after an Esc, up to the next lone Esc.
  release() {
    if (this.restart) return;
    while (this.held.length > 0 && performance.now() >= this.escapeUntil) this.deliver(this.held.shift());
    if (this.held.length > 0) setTimeout(() => this.release(), this.escapeUntil - performance.now());
  }

  inputLength() {
    return this.length;
  }

  // Moves queued bytes into target (a view of the program's memory).
  takeInput(target) {
    let taken = 0;
    while (this.chunks.length > 0 && taken < target.length) {
      const chunk = this.chunks[0];
      const count = Math.min(chunk.length, target.length - taken);
      target.set(chunk.subarray(0, count), taken);
      taken += count;
      if (count === chunk.length) this.chunks.shift();
      else this.chunks[0] = chunk.subarray(count);
    }
    this.length -= taken;
    return taken;
  }

  // Resolves to 1 when input arrives, to 0 once timeoutMs (-1: never) has
  // passed. No timer runs while the program waits for a key.
  waitForInput(timeoutMs) {
    if (this.length > 0) return Promise.resolve(1);
    return new Promise((resolve) => {
      let timer = null;
      this.wake = (value) => {
        this.wake = null;
        if (timer !== null) clearTimeout(timer);
        resolve(value);
      };
      if (timeoutMs >= 0) timer = setTimeout(() => this.wake(0), timeoutMs);
    });
  }

  // Shows one frame of the program's output.
  write(bytes) {
    if (this.firstFrame) {
      this.firstFrame = false;
      this.terminal.write(bytes, () => {
        performance.mark('tax90-first-screen');
        this.onFirstFrame();
        this.onFrame();
      });
    } else {
      this.terminal.write(bytes, this.onFrame);
    }
  }

  // The program has ended; resolves when the page starts it again.
  programEnded() {
    return new Promise((resolve) => {
      this.restart = () => {
        this.restart = null;
        this.chunks = [];
        this.length = 0;
        this.held = [];
        resolve();
      };
      // No cursor over the last screen (the next run shows its own); the
      // page says the program has ended once that screen is all shown.
      this.terminal.write(HIDE_CURSOR, this.onEnd);
    });
  }

  // Starts the program again after its end.
  startAgain() {
    if (this.restart) this.restart();
  }
}

function screenLine(terminal, row) {
  const buffer = terminal.buffer.active;
  const line = buffer.getLine(buffer.viewportY + row);
  return (line ? line.translateToString(false, 0, COLUMNS) : '').padEnd(COLUMNS, ' ');
}

// The screen as text: 25 lines of 80 characters.
function screenText(terminal) {
  const lines = [];
  for (let row = 0; row < ROWS; row += 1) lines.push(screenLine(terminal, row));
  return lines.join('\n') + '\n';
}

// The line being answered, for the strip: the field at the cursor (the
// stretch of text it is in, runs of three or more spaces ending a stretch)
// and the label before it, the frame left out.
export function answeredLine(line, cursorColumn) {
  const text = line.replace(FRAME_CHARACTERS, ' ');
  const stretches = [];
  const pattern = /\S+(?: {1,2}\S+)*/g;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    stretches.push({ start: match.index, end: match.index + match[0].length, text: match[0] });
  }
  // The field is the stretch the cursor is in or just after (at most two
  // spaces past its end: an empty field's "? " and the cursor).
  let field = -1;
  for (let i = 0; i < stretches.length; i += 1) {
    if (stretches[i].start <= cursorColumn && cursorColumn <= stretches[i].end + 2) field = i;
  }
  if (field < 0) return { label: text.trim().replace(/ {3,}/g, '  '), field: '' };
  const label = field > 0 ? stretches[field - 1].text : '';
  const { start, text: fieldText } = stretches[field];
  return { label, field: fieldText.padEnd(cursorColumn - start, ' ') };
}

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

// The space the page has: the visual viewport where there is one, which
// leaves out a phone's open keyboard.
function viewSize() {
  const view = window.visualViewport;
  if (view) return { width: view.width, height: view.height, top: view.offsetTop };
  return { width: window.innerWidth, height: window.innerHeight, top: 0 };
}

// Sizes the terminal's font so that its 80x25 cells fill as much of the view
// as the buttons leave, beside the screen or below it, whichever gives the
// larger screen. The terminal measures its cells again as soon as its font
// changes, so each size is tried and measured at once; cells are whole
// device pixels, so sizes do not scale evenly and the last steps are tried
// one by one.
class Layout {
  constructor(terminal, parts) {
    this.terminal = terminal;
    this.parts = parts;
    this.pending = false;
  }

  // The space for the screen in each arrangement, and whether the strip
  // goes with it; the one where the screen would be larger.
  arrange(view) {
    const { body, header, main, screen, side, strip } = this.parts;
    const naturalWidth = screen.offsetWidth;
    const naturalHeight = screen.offsetHeight;
    const rowHeight = naturalHeight / ROWS;
    const arrangements = [];
    for (const below of [false, true]) {
      body.classList.toggle('below', below);
      strip.hidden = true;
      const style = getComputedStyle(main);
      const gap = parseFloat(style.rowGap) || 0;
      const room = view.height - header.offsetHeight - parseFloat(style.paddingBottom);
      // Beside the screen, the buttons in one narrow column where they fit
      // in its height, else in two.
      body.classList.toggle('one-column', !below);
      if (!below && side.offsetHeight > room) body.classList.remove('one-column');
      const width = view.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - (below ? 0 : side.offsetWidth + gap);
      let height = view.height - header.offsetHeight - parseFloat(style.paddingBottom) - (below ? side.offsetHeight + gap : 0);
      let scale = Math.min(width / naturalWidth, height / naturalHeight);
      let withStrip = rowHeight * scale < READABLE_ROW;
      if (withStrip && below) {
        strip.hidden = false;
        height -= strip.offsetHeight + gap;
        scale = Math.min(width / naturalWidth, height / naturalHeight);
      }
      withStrip = rowHeight * scale < READABLE_ROW;
      arrangements.push({ below, scale, withStrip, width, height, oneColumn: body.classList.contains('one-column') });
    }
    // Below wins only where it gives a clearly larger screen.
    return arrangements[1].scale > arrangements[0].scale * 1.02 ? arrangements[1] : arrangements[0];
  }

  fit() {
    const { body, screen, strip } = this.parts;
    if (!screen || screen.offsetWidth === 0) return;
    const view = viewSize();
    document.documentElement.style.setProperty('--view-height', `${view.height}px`);
    const chosen = this.arrange(view);
    body.classList.toggle('below', chosen.below);
    body.classList.toggle('one-column', chosen.oneColumn);
    strip.hidden = !chosen.withStrip;
    const terminal = this.terminal;
    const fits = () => screen.offsetWidth <= chosen.width && screen.offsetHeight <= chosen.height;
    const scale = () => Math.min(chosen.width / screen.offsetWidth, chosen.height / screen.offsetHeight);
    const clamp = (size) => Math.max(MIN_FONT_SIZE, Math.min(MAX_FONT_SIZE, size));
    let size = clamp(Math.floor(terminal.options.fontSize * chosen.scale * 4) / 4);
    terminal.options.fontSize = size;
    for (let tries = 0; tries < 12 && !fits() && size > MIN_FONT_SIZE; tries += 1) {
      size = clamp(Math.min(size - 0.25, Math.floor(size * scale() * 4) / 4));
      terminal.options.fontSize = size;
    }
    for (let tries = 0; tries < 8 && fits() && size < MAX_FONT_SIZE; tries += 1) {
      terminal.options.fontSize = size + 0.25;
      if (!fits()) {
        terminal.options.fontSize = size;
        break;
      }
      size += 0.25;
    }
    updateStrip(terminal, strip);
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

// The strip: the line being answered at a readable size, as text of the
// page (read aloud, selectable), updated after each frame.
function updateStrip(terminal, strip) {
  if (strip.hidden) return;
  const buffer = terminal.buffer.active;
  const { label, field } = answeredLine(screenLine(terminal, buffer.cursorY), buffer.cursorX);
  const [labelPart, fieldPart] = strip.children;
  if (labelPart.textContent !== label) labelPart.textContent = label;
  if (fieldPart.textContent !== field) fieldPart.textContent = field;
}

// The screen reader reads the terminal's rows without its frame: each block
// or line character is a space there (one for one, so that a selection made
// in the rows still maps to the screen's cells).
function leaveFrameUnread(element) {
  const blank = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue;
      FRAME_CHARACTERS.lastIndex = 0;
      if (FRAME_CHARACTERS.test(text)) node.nodeValue = text.replace(FRAME_CHARACTERS, ' ');
    } else {
      for (const child of node.childNodes) blank(child);
    }
  };
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'characterData') blank(record.target);
      for (const node of record.addedNodes) blank(node);
    }
  });
  const watch = () => {
    const rows = element.querySelector('.xterm-accessibility');
    if (!rows) return false;
    blank(rows);
    observer.observe(rows, { childList: true, characterData: true, subtree: true });
    return true;
  };
  return watch;
}

function main() {
  const body = document.body;
  const element = document.getElementById('terminal');
  const side = document.getElementById('side');
  const strip = document.getElementById('strip');
  const restartButton = document.getElementById('restart');
  const help = document.getElementById('help');
  // The help is open where there is room for it.
  help.open = window.innerWidth >= 900 && window.innerHeight >= 700;
  strip.append(document.createElement('span'), document.createElement('span'));
  strip.children[0].className = 'label';
  strip.children[1].className = 'field';

  const terminal = new window.Terminal({
    cols: COLUMNS,
    rows: ROWS,
    scrollback: 0,
    theme: THEME,
    fontFamily: "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace",
    fontSize: BASE_FONT_SIZE,
    lineHeight: 1,
    letterSpacing: 0,
    customGlyphs: true,
    cursorBlink: false,
    cursorStyle: 'underline',
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
  });
  // The canvas renderer, before the terminal opens: it draws the block and
  // frame characters itself (solid, gapless, whatever the fonts) and puts no
  // style element in the page.
  terminal.loadAddon(new window.CanvasAddon.CanvasAddon());
  terminal.open(element);
  window.tax90Terminal = terminal;
  const textarea = element.querySelector('textarea');

  // Tab and Shift+Tab move between the screen and the buttons; they are no
  // key to the program.
  terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

  // The on-screen Enter, Esc and Backspace are for screens without a fine
  // pointer, and for anyone until a keyboard's key has been pressed.
  const finePointer = window.matchMedia('(pointer: fine)');
  let keyboardUsed = false;
  const layout = new Layout(terminal, {
    body,
    header: document.querySelector('header'),
    main: document.querySelector('main'),
    screen: element.querySelector('.xterm-screen'),
    side,
    strip,
  });
  const showTouchKeys = () => {
    const touch = !finePointer.matches || !keyboardUsed;
    if (body.classList.contains('touch') === touch) return;
    body.classList.toggle('touch', touch);
    layout.request();
  };
  showTouchKeys();
  finePointer.addEventListener?.('change', showTouchKeys);
  document.addEventListener(
    'keydown',
    (event) => {
      // An on-screen keyboard's keys come as "Unidentified" or "Process".
      if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
      keyboardUsed = true;
      showTouchKeys();
    },
    true,
  );

  const host = new ProgramHost(
    terminal,
    () => {
      // The rows for screen readers, made now so that they hold the first
      // screen at once rather than after the terminal's next slow update.
      const watch = leaveFrameUnread(element);
      terminal.options.screenReaderMode = true;
      watch();
    },
    () => updateStrip(terminal, strip),
    () => {
      body.dataset.program = 'ended';
      restartButton.hidden = false;
      setStatus('The program has ended. Start again to make another estimate.');
      restartButton.focus();
    },
  );
  terminal.onData((data) => host.send(data));

  // Text committed to the input field in one piece, with no key pressed for
  // it (an input method, dictation, a phone keyboard's suggestion, a
  // character panel). The terminal takes such text itself only while its
  // screen reader rows are off; with them on, the page passes it on. Text
  // typed with keys is left to the terminal.
  let keyHeld = false;
  textarea.addEventListener('keydown', () => {
    keyHeld = true;
  }, true);
  textarea.addEventListener('keyup', () => {
    keyHeld = false;
  }, true);
  textarea.addEventListener('blur', () => {
    keyHeld = false;
  });
  textarea.addEventListener('input', (event) => {
    if (!terminal.options.screenReaderMode || keyHeld || event.isComposing) return;
    if (event.inputType !== 'insertText' && event.inputType !== 'insertReplacementText') return;
    const text = event.data ?? event.dataTransfer?.getData('text/plain');
    if (text) host.send(text);
  });

  // A tap on the screen gives it the keyboard (on a phone, opens the soft
  // keyboard).
  element.addEventListener('click', () => terminal.focus());

  const sendKey = (bytes) => {
    if (bytes === KEYS.enter) textarea.value = '';
    host.send(bytes);
    terminal.focus();
  };
  for (const button of document.querySelectorAll('#controls button[data-key]')) {
    // Pressing an on-screen key leaves the keyboard where it is (a phone's
    // soft keyboard stays open).
    button.addEventListener('mousedown', (event) => {
      if (document.activeElement === textarea) event.preventDefault();
    });
    button.addEventListener('click', () => sendKey(KEYS[button.dataset.key]));
  }
  document.getElementById('copy').addEventListener('click', () => {
    const text = screenText(terminal);
    terminal.focus();
    // The clipboard is there only for pages served over HTTPS or locally.
    if (!navigator.clipboard) {
      setStatus('This browser does not allow the page to copy.');
      return;
    }
    navigator.clipboard.writeText(text).then(
      () => setStatus('The screen was copied as text.'),
      () => setStatus('The browser did not allow copying.'),
    );
  });
  restartButton.addEventListener('click', () => {
    restartButton.hidden = true;
    setStatus('');
    body.dataset.program = 'running';
    host.startAgain();
    terminal.focus();
  });

  // The first fit once the terminal has drawn, and so measured its cells.
  const firstRender = terminal.onRender(() => {
    firstRender.dispose();
    layout.fit();
  });
  terminal.onCursorMove(() => updateStrip(terminal, strip));
  window.addEventListener('resize', () => layout.request());
  window.visualViewport?.addEventListener('resize', () => layout.request());
  help.addEventListener('toggle', () => layout.request());
  terminal.focus();

  createTax90Program({
    tax90Host: host,
    // The module compiling since the page began to load (start.js).
    instantiateWasm(imports, receiveInstance) {
      programModule
        .then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receiveInstance(instance), failed);
      return {};
    },
  }).then(() => {
    body.dataset.program = 'running';
  }, failed);

  function failed(error) {
    body.dataset.program = 'failed';
    setStatus(`The program could not be loaded: ${error}`);
  }

  // The service worker keeps the site's files so that the page starts with
  // no network after one visit. A browser that refuses it loses only that.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    });
  }
}

main();
