// The page around the program, which start.js has already started and
// hands over through startPage: an 80x25 terminal that shows the
// program's frames and hands it the bytes typed or committed, the
// on-screen keys, a copy of the screen as text, a magnified strip of the
// line being answered on small screens, starting again once the program
// has ended, and the service worker that lets the page start offline.
import { COLUMNS, FONT_FAMILY, ROWS, earlyKeys, layout } from './layout.js';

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

// The frame's block and line characters, which a screen reader would read
// out one by one.
const FRAME_CHARACTERS = /[\u2500-\u259f]/g;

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
function answeredLine(line, cursorColumn) {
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

// Opens the page's terminal on the program's host (start.js), which keeps
// the program's frames until then; programStarted resolves once the
// program runs and rejects when it could not be loaded.
export function startPage(host, programStarted) {
  const body = document.body;
  const element = document.getElementById('terminal');
  const side = document.getElementById('side');
  const strip = document.getElementById('strip');
  const restartButton = document.getElementById('restart');
  const help = document.getElementById('help');

  const terminal = new window.Terminal({
    cols: COLUMNS,
    rows: ROWS,
    scrollback: 0,
    theme: THEME,
    fontFamily: FONT_FAMILY,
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
  // The on-screen Enter, Esc and Backspace are for screens without a fine
  // pointer, and for anyone until a keyboard's key has been pressed.
  const finePointer = window.matchMedia('(pointer: fine)');
  let keyboardUsed = earlyKeys.pressed;
  // The font size worked out for the page's first screen (layout.js).
  layout.attach(terminal);
  layout.afterFit = () => updateStrip(terminal, strip);
  layout.endEarly();
  // The program's first frame is parsed while the terminal opens, so that
  // the terminal draws it as its first screen.
  host.attach(terminal, {
    firstFrame: () => {
      // The rows for screen readers, made now so that they hold the first
      // screen at once rather than after the terminal's next slow update.
      const watch = leaveFrameUnread(element);
      terminal.options.screenReaderMode = true;
      watch();
      // The service worker keeps the site's files so that the page starts
      // with no network after one visit; a browser that refuses it loses
      // only that.
      navigator.serviceWorker?.register('sw.js').catch(() => {});
    },
    frame: () => updateStrip(terminal, strip),
    // stopped: what the program stopped on, when it aborted.
    end: (stopped) => {
      body.dataset.program = stopped === null ? 'ended' : 'stopped';
      restartButton.hidden = false;
      const what = stopped === null ? 'The program has ended.' : `The program stopped on an error${stopped ? ` (${stopped})` : ''}.`;
      setStatus(`${what} Start again to make another estimate.`);
      restartButton.focus();
    },
    failed: (error) => {
      body.dataset.program = 'failed';
      setStatus(`The program could not be loaded: ${error}`);
    },
  });
  // The terminal's first drawing that holds the program's first frame: the
  // page's own copy of that screen, over the terminal's until then, goes in
  // the same drawing.
  const early = document.getElementById('early');
  const firstDrawing = terminal.onRender(() => {
    if (!host.shown) return;
    firstDrawing.dispose();
    early?.remove();
    performance.mark('tax90-terminal-drawn');
  });
  element.classList.add('live');
  terminal.open(element);
  layout.verify();
  performance.mark('tax90-terminal-open');
  window.tax90Terminal = terminal;
  const textarea = element.querySelector('textarea');

  // Tab and Shift+Tab move between the screen and the buttons; they are no
  // key to the program.
  terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

  const showTouchKeys = () => {
    const touch = !finePointer.matches || !keyboardUsed;
    if (body.classList.contains('touch') === touch) return;
    body.classList.toggle('touch', touch);
    layout.request();
  };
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

  terminal.onCursorMove(() => updateStrip(terminal, strip));
  window.addEventListener('resize', () => layout.request());
  window.visualViewport?.addEventListener('resize', () => layout.request());
  // (Opening the help on a large window above fires a toggle too, later.)
  let helpOpen = help.open;
  help.addEventListener('toggle', () => {
    if (help.open === helpOpen) return;
    helpOpen = help.open;
    layout.request();
  });
  terminal.focus();
  // From here on the terminal takes the keys.
  earlyKeys.end();

  programStarted.then(
    () => {
      body.dataset.program = 'running';
    },
    (error) => {
      body.dataset.program = 'failed';
      setStatus(`The program could not be loaded: ${error}`);
    },
  );
}
