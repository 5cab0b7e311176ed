// The page around the program, which start.js has already started and
// hands over through startPage: an 80x25 terminal that shows the
// program's frames and hands it the bytes typed or committed, the
// on-screen keys, a copy of the screen as text, a magnified strip of the
// line being answered (upright, the worksheet so far above it) on small
// screens, what a screen reader is told after each answer and its rows,
// starting again once the program has ended, and the service worker that
// lets the page start offline.
import { BUTTON_BYTES, COLUMNS, FONT_FAMILY, ROWS, earlyKeys, layout } from './layout.js';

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

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

// Replaces an element's text where it differs.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// The strip: the lines printed so far and the line being answered, at a
// readable size, as text of the page (read aloud, selectable), the line
// being answered last and in view.
function updateStrip(strip, narration) {
  if (strip.hidden || !narration?.screen) return;
  const [lines, answering] = strip.children;
  const printed = narration.lines();
  const shown = [...lines.children];
  printed.forEach(({ label, value }, i) => {
    let line = shown[i];
    if (!line) {
      line = document.createElement('div');
      line.append(document.createElement('span'), document.createElement('span'));
      line.children[1].className = 'value';
      lines.append(line);
    }
    setText(line.children[0], label);
    setText(line.children[1], value);
  });
  for (const line of shown.slice(printed.length)) line.remove();
  const { label, field } = narration.answering();
  setText(answering.children[0], label);
  setText(answering.children[1], field);
  lines.scrollTop = lines.scrollHeight;
}

// The screen reader's rows, the terminal's own (made in its screen reader
// mode): without the frame, each block or line character a space there (one
// for one, so that a selection made in the rows still maps to the screen's
// cells), and written from the screen after each frame, as the terminal
// itself brings them up to date only once a second. The terminal's live
// region, which would read out every character the program writes, goes:
// the page's own announcement says what matters. Returns what updates the
// rows after a frame.
function screenReaderRows(element, terminal) {
  const tree = element.querySelector('.xterm-accessibility-tree');
  const blank = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue;
      FRAME_CHARACTERS.lastIndex = 0;
      if (FRAME_CHARACTERS.test(text)) node.nodeValue = text.replace(FRAME_CHARACTERS, ' ');
    } else {
      for (const child of node.childNodes) blank(child);
    }
  };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'characterData') blank(record.target);
      for (const node of record.addedNodes) blank(node);
    }
  }).observe(tree, { childList: true, characterData: true, subtree: true });
  element.querySelector('.xterm-accessibility .live-region')?.remove();
  const follow = () => {
    const buffer = terminal.buffer.active;
    [...tree.children].forEach((row, y) => {
      const line = buffer.getLine(buffer.viewportY + y);
      setText(row, (line ? line.translateToString(true) : '').replace(FRAME_CHARACTERS, ' ') || '\u00a0');
    });
  };
  follow();
  return follow;
}

// Draws the glyphs the screen needs into the terminal's glyph cache as
// soon as each frame is parsed, before the terminal draws the screen: drawn
// in the midst of the screen's drawing, one at a time between the cells
// that use the cache, they cost several times as much (the first screen
// took about three times as long). Reaches into the canvas renderer's
// cache (of the pinned version); without it the terminal draws them itself.
function drawGlyphsAhead(terminal, canvas) {
  const drawn = new Set();
  const draw = () => {
    const atlas = canvas._renderer?._renderLayers?.[0]?._charAtlas;
    if (typeof atlas?.getRasterizedGlyph !== 'function') return;
    const buffer = terminal.buffer.active;
    let cell;
    for (let y = 0; y < ROWS; y += 1) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; x < COLUMNS && line; x += 1) {
        cell = line.getCell(x, cell);
        const code = cell.getCode() || 32;
        const key = `${code} ${cell.bg} ${cell.fg}`;
        if (drawn.has(key)) continue;
        drawn.add(key);
        atlas.getRasterizedGlyph(code, cell.bg, cell.fg, cell.extended?.ext ?? 0, true);
      }
    }
  };
  terminal.onWriteParsed(draw);
  // A new font size: a new cache.
  canvas.onChangeTextureAtlas(() => {
    drawn.clear();
    draw();
  });
  draw();
}

// Opens the page's terminal on the program's host (start.js), which keeps
// the program's frames until then; programStarted resolves once the
// program runs and rejects when it could not be loaded.
export async function startPage(host, programStarted) {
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
  const canvas = new window.CanvasAddon.CanvasAddon();
  terminal.loadAddon(canvas);
  // The on-screen Enter, Esc and Backspace are for screens without a fine
  // pointer, and for anyone until a keyboard's key has been pressed.
  const finePointer = window.matchMedia('(pointer: fine)');
  let keyboardUsed = earlyKeys.pressed;
  // The font size worked out for the page's first screen (layout.js).
  layout.attach(terminal);
  // What the screen says after each answer, and the lines it has printed
  // (screen_text.js, loaded after the terminal's first drawing, which does
  // not need it: it reads the screen as it stands then).
  let narration = null;
  const announcement = document.getElementById('announcement');
  layout.afterFit = () => updateStrip(strip, narration);
  let followRows = () => {};
  let readScreen = null;
  const readFrame = () => {
    followRows();
    if (!narration) return;
    const said = narration.next(readScreen(terminal));
    if (said !== null) setText(announcement, said);
    updateStrip(strip, narration);
  };
  let firstFrameParsed;
  const parsed = new Promise((resolve) => {
    firstFrameParsed = resolve;
  });
  host.attach(terminal, {
    firstFrame: () => firstFrameParsed(),
    frame: readFrame,
    // stopped: what the program stopped on, when it aborted.
    end: (stopped) => {
      body.dataset.program = stopped === null ? 'ended' : 'stopped';
      restartButton.hidden = false;
      // What the last answer printed (the status says the rest).
      setText(announcement, narration?.said ?? '');
      const what = stopped === null ? 'The program has ended.' : `The program stopped on an error${stopped ? ` (${stopped})` : ''}.`;
      setStatus(`${what} Start again to make another estimate.`);
      restartButton.focus();
    },
    failed: (error) => {
      body.dataset.program = 'failed';
      setStatus(`The program could not be loaded: ${error}`);
    },
  });
  // The terminal's first drawing that shows what the page's own copy of
  // the screen shows (the copy, over the terminal's screen until then, has
  // painted each frame as the program handed it over; the terminal parses
  // them later): the copy goes in the same drawing, and the terminal shows
  // the frames from then on.
  const early = document.getElementById('early');
  let drawn;
  const firstDrawn = new Promise((resolve) => {
    drawn = resolve;
  });
  const firstDrawing = terminal.onRender(() => {
    if (!host.shown || !host.caughtUp) return;
    firstDrawing.dispose();
    host.copy = null;
    // Gone from the screen in this drawing, from the page after it (a copy
    // taken from the page before its paint has been reported is not
    // reported as painted).
    early?.classList.add('gone');
    setTimeout(() => early?.remove(), 0);
    performance.mark('tax90-terminal-drawn');
    // Once that drawing is on the screen.
    setTimeout(drawn, 0);
    // Without it (not fetched) the page goes on without its announcements.
    import('./screen_text.js').then(
      (module) => {
        readScreen = module.readScreen;
        narration = new module.Narration();
        readFrame();
      },
      () => {},
    );
  });
  // A program that could not be loaded sends no first frame: said at once.
  programStarted.catch((error) => {
    body.dataset.program = 'failed';
    setStatus(`The program could not be loaded: ${error}`);
  });
  // The terminal opens once it holds the program's first frame, so that
  // its first drawing is that frame's.
  await parsed;
  element.classList.add('live');
  terminal.open(element);
  layout.verify();
  performance.mark('tax90-terminal-open');
  drawGlyphsAhead(terminal, canvas);
  // The rest waits for the terminal's first drawing (the keys pressed
  // meanwhile still reach the program as they did before the terminal was
  // there): the rows for screen readers (they hold the screen at once when
  // made), the service worker, which keeps the site's files so that the
  // page starts with no network after one visit (a browser that refuses it
  // loses only that), and the terminal's keys and the page's controls.
  await firstDrawn;
  terminal.options.screenReaderMode = true;
  followRows = screenReaderRows(element, terminal);
  navigator.serviceWorker?.register('sw.js').catch(() => {});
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

  // A word an input method is still composing (underlined in the input
  // field) is committed before an on-screen key acts, so that a tapped Enter
  // answers the field with it. Emptying the field ends the composition; the
  // terminal, told that it has ended, finds nothing left to send.
  let composedFrom = -1;
  textarea.addEventListener('compositionstart', () => {
    composedFrom = textarea.value.length;
  });
  textarea.addEventListener('compositionend', () => {
    composedFrom = -1;
  });
  const commitComposition = () => {
    if (composedFrom < 0) return;
    const word = textarea.value.slice(composedFrom);
    textarea.value = '';
    textarea.dispatchEvent(new CompositionEvent('compositionend', { data: word }));
    if (word) host.send(word);
  };

  const sendKey = (bytes) => {
    commitComposition();
    if (bytes === BUTTON_BYTES.enter) textarea.value = '';
    host.send(bytes);
    terminal.focus();
  };
  for (const button of document.querySelectorAll('#controls button[data-key]')) {
    // Pressing an on-screen key leaves the keyboard where it is (a phone's
    // soft keyboard stays open).
    button.addEventListener('mousedown', (event) => {
      if (document.activeElement === textarea) event.preventDefault();
    });
    button.addEventListener('click', () => sendKey(BUTTON_BYTES[button.dataset.key]));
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

  layout.endEarly();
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
    () => {},
  );
}
