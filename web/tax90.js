// The page's host for the program: an 80x25 terminal that shows the
// program's frames and hands it the bytes typed, the F9 and F10 buttons, a
// copy of the screen as text, and starting again once the program has ended.
import createTax90Program from './tax90_program.js';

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

// The bytes a terminal sends for the two keys the buttons stand for.
const F9 = '\x1b[20~';
const F10 = '\x1b[21~';

const BASE_FONT_SIZE = 16;
const encoder = new TextEncoder();

// The program's side of the page: the input bytes it has not taken yet, its
// wait for more, its frames, and its end.
class ProgramHost {
  constructor(terminal, onEnd) {
    this.terminal = terminal;
    this.onEnd = onEnd;
    this.chunks = [];
    this.length = 0;
    this.wake = null;
    this.restart = null;
    this.firstFrame = true;
  }

  // Queues bytes for the program and ends its wait if it is waiting.
  send(text) {
    if (this.restart) return; // the program has ended: keys go nowhere
    const bytes = encoder.encode(text);
    if (bytes.length === 0) return;
    this.chunks.push(bytes);
    this.length += bytes.length;
    if (this.wake) this.wake(1);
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
      this.terminal.write(bytes, () => performance.mark('tax90-first-screen'));
    } else {
      this.terminal.write(bytes);
    }
  }

  // The program has ended; resolves when the page starts it again.
  programEnded() {
    return new Promise((resolve) => {
      this.restart = () => {
        this.restart = null;
        this.chunks = [];
        this.length = 0;
        resolve();
      };
      this.onEnd();
    });
  }

  // Starts the program again after its end.
  startAgain() {
    if (this.restart) this.restart();
  }
}

// The screen as text: 25 lines of 80 characters.
function screenText(terminal) {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let row = 0; row < ROWS; row += 1) {
    const line = buffer.getLine(buffer.viewportY + row);
    lines.push((line ? line.translateToString(false, 0, COLUMNS) : '').padEnd(COLUMNS, ' '));
  }
  return lines.join('\n') + '\n';
}

// Sizes the terminal's font so that its 80x25 cells fill as much of the
// space beside the buttons as the window allows. The cells' size follows a
// new font size only after the terminal has measured it again, so the fit
// is checked again on the next frames until it holds; a size found too
// large is not tried again (cells are whole pixels, so sizes do not scale
// evenly).
function fitToWindow(terminal, element, controls, passes = 4, limit = 48) {
  const screen = element.querySelector('.xterm-screen');
  if (!screen || screen.offsetWidth === 0) return;
  const size = terminal.options.fontSize;
  const wide = window.innerWidth > 700;
  const width = window.innerWidth - (wide ? controls.offsetWidth + 48 : 24);
  const height = window.innerHeight - element.getBoundingClientRect().top - (wide ? 12 : controls.offsetHeight + 40);
  const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
  const below = scale < 1 ? Math.min(limit, size - 1) : limit;
  const fitted = Math.max(6, Math.min(below, Math.floor(size * scale)));
  if (fitted === size || passes === 0) return;
  terminal.options.fontSize = fitted;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => fitToWindow(terminal, element, controls, passes - 1, below)),
  );
}

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

function main() {
  const element = document.getElementById('terminal');
  const controls = document.getElementById('controls');
  const restartButton = document.getElementById('restart');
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
    screenReaderMode: true,
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
  });
  // The canvas renderer, before the terminal opens: it draws the block and
  // frame characters itself (solid, gapless, whatever the fonts) and puts no
  // style element in the page.
  terminal.loadAddon(new window.CanvasAddon.CanvasAddon());
  terminal.open(element);
  window.tax90Terminal = terminal;

  const host = new ProgramHost(terminal, () => {
    document.body.dataset.program = 'ended';
    restartButton.hidden = false;
    setStatus('The program has ended. Start again to make another estimate.');
    restartButton.focus();
  });
  terminal.onData((data) => host.send(data));

  const sendKey = (bytes) => {
    host.send(bytes);
    terminal.focus();
  };
  document.getElementById('f9').addEventListener('click', () => sendKey(F9));
  document.getElementById('f10').addEventListener('click', () => sendKey(F10));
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
    document.body.dataset.program = 'running';
    host.startAgain();
    terminal.focus();
  });

  // The first fit once the terminal has drawn, and so measured its cells.
  const firstRender = terminal.onRender(() => {
    firstRender.dispose();
    fitToWindow(terminal, element, controls);
  });
  window.addEventListener('resize', () => fitToWindow(terminal, element, controls));
  terminal.focus();

  createTax90Program({ tax90Host: host }).then(
    () => {
      document.body.dataset.program = 'running';
    },
    (error) => {
      document.body.dataset.program = 'failed';
      setStatus(`The program could not be loaded: ${error}`);
    },
  );
}

main();
