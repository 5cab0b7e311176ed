// The page's second script, after layout.js has shown the program's first
// screen that comes in the page: fetches and compiles the program's
// WebAssembly at once, and once that screen is drawn starts the program,
// whose frames are painted into that copy of the screen from then on, so
// that the keys pressed on it are answered there; once the program waits
// for a key it loads the terminal's scripts and the page's own (tax90.js),
// and hands it the program's host, which keeps the program's frames for the
// terminal until then. In a browser without WebAssembly it says so instead.
import { earlyKeys, layout, screenDrawn } from './layout.js';

const HIDE_CURSOR = '\x1b[?25l';
const ESC = '\x1b';
// Longer than the program's own wait after an Esc for the rest of a
// sequence (50 ms).
const ESCAPE_GAP_MS = 80;
const encoder = new TextEncoder();

// The program's side of the page: the input bytes it has not taken yet, its
// wait for more, its frames, and its end.
class ProgramHost {
  // load: loads and starts the program, resolving once it runs.
  constructor(load) {
    this.load = load;
    this.terminal = null;
    // The page's copy of the screen, painted with each frame until the
    // terminal has drawn.
    this.copy = null;
    this.frames = []; // written before the terminal was there
    this.writing = 0; // frames written into the terminal, not yet parsed
    this.chunks = [];
    this.length = 0;
    this.wake = null;
    this.restart = null;
    this.firstFrame = true;
    this.held = [];
    this.escapeUntil = 0;
    this.turns = [];
    this.stopped = null; // what the program stopped on, when it did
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

  // Resolves once the browser has had a turn: a task of its own, after
  // whatever it has queued (a message, which no timer's minimum delay holds
  // back).
  takeTurn() {
    if (!this.channel) {
      this.channel = new MessageChannel();
      this.channel.port1.onmessage = () => this.turns.shift()();
    }
    return new Promise((resolve) => {
      this.turns.push(resolve);
      this.channel.port2.postMessage(null);
    });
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

  // The page's terminal, once its scripts have loaded, and what the page
  // does after the first frame, after each frame and at the end.
  attach(terminal, on) {
    this.terminal = terminal;
    this.onFirstFrame = on.firstFrame;
    this.onFrame = on.frame;
    this.onEnd = on.end;
    this.onFailed = on.failed;
    const frames = this.frames;
    this.frames = null;
    for (const bytes of frames) this.write(bytes);
    if (this.endPending) this.showEnd();
  }

  // Whether the terminal holds the program's first frame.
  get shown() {
    return this.parsed === true;
  }

  // Whether the terminal has parsed every frame written so far, so that it
  // shows what the copy of the screen shows.
  get caughtUp() {
    return this.writing === 0;
  }

  // Shows one frame of the program's output in the terminal.
  write(bytes) {
    if (!this.terminal) {
      this.frames.push(bytes);
      return;
    }
    this.writing += 1;
    if (this.firstFrame) {
      this.firstFrame = false;
      this.terminal.write(bytes, () => {
        this.writing -= 1;
        performance.mark('tax90-first-frame');
        this.parsed = true;
        this.onFirstFrame();
        this.onFrame();
      });
    } else {
      this.terminal.write(bytes, () => {
        this.writing -= 1;
        this.onFrame();
      });
    }
  }

  // The same frame's cells (a view of the program's memory, read at once)
  // and cursor (row 0: hidden), for the copy of the screen.
  cells(cells, cursorRow, cursorColumn) {
    this.copy?.show(cells, cursorRow, cursorColumn);
  }

  // The program has ended; resolves when the page starts it again.
  programEnded() {
    return new Promise((resolve) => this.ended(resolve));
  }

  // The program has stopped on an error (it aborted): it cannot go on, and
  // starting again loads it anew.
  programAborted(what) {
    if (this.restart) return;
    this.stopped = what;
    this.wake = null;
    this.ended(() => {
      this.stopped = null;
      this.load().catch((error) => this.onFailed(error));
    });
  }

  // The page offers Start again, which calls again.
  ended(again) {
    this.restart = () => {
      this.restart = null;
      this.chunks = [];
      this.length = 0;
      this.held = [];
      again();
    };
    if (this.terminal) this.showEnd();
    else this.endPending = true;
  }

  // No cursor over the last screen (the next run shows its own); the page
  // says the program has ended, or what it stopped on, once that screen is
  // all shown.
  showEnd() {
    this.endPending = false;
    this.terminal.write(HIDE_CURSOR, () => this.onEnd(this.stopped));
  }

  // Starts the program again after its end.
  startAgain() {
    if (this.restart) this.restart();
  }
}

// A classic script of the site's, run in the order added.
function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.async = false;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} could not be loaded`));
    document.head.append(script);
  });
}

// The program's WebAssembly, fetched and compiled at once (the compiling
// goes on beside the page's own work); from its bytes where the server does
// not send it as application/wasm or the browser cannot compile it as it
// comes.
function compileProgram() {
  const url = 'tax90_program.wasm';
  const fromBytes = () =>
    fetch(url)
      .then((response) => {
        if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
  if (typeof WebAssembly.compileStreaming !== 'function') return fromBytes();
  return WebAssembly.compileStreaming(fetch(url)).catch(fromBytes);
}

// Resolves after the page's next drawing: a task queued from an animation
// frame runs after that frame is drawn.
function nextDrawing() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}

function start() {
  // After the page's first drawing, which shows the program's first screen
  // (layout.js), so that neither the program's start nor the terminal's
  // work holds it back.
  const firstDrawing = screenDrawn;
  // The program's files and the copy's painter are asked for at once, side
  // by side, as this script runs (just after layout.js): asked for sooner,
  // they hold back the page's first screen; imported statically, one after
  // the other.
  const compiled = compileProgram();
  const program = import('./tax90_program.js');
  const copy = import('./screen_copy.js');
  // The program's side of the page; its load starts the program once the
  // page has drawn (again, after Start again), resolving once it runs and
  // rejecting when it could not be loaded.
  const host = new ProgramHost(() =>
    program.then(
      ({ default: createTax90Program }) =>
        new Promise((resolve, reject) => {
          createTax90Program({
            tax90Host: host,
            onAbort: (what) => host.programAborted(String(what ?? '')),
            instantiateWasm: (imports, done) => {
              Promise.all([compiled, firstDrawing])
                .then(([module]) => WebAssembly.instantiate(module, imports).then((instance) => done(instance, module)))
                .catch(reject);
              return {};
            },
          }).then(resolve, reject);
        }),
    ),
  );

  const early = document.getElementById('early');
  // Keys pressed on the first screen before the terminal is there.
  for (const bytes of earlyKeys.kept) host.send(bytes);
  earlyKeys.kept = [];
  earlyKeys.send = (bytes) => host.send(bytes);

  // The copy shows the program's frames from the first on (without its
  // painter, it shows the first screen until the terminal is there).
  const programStarted = copy
    .then(
      ({ ScreenCopy }) => {
        if (early) host.copy = new ScreenCopy(early);
      },
      () => {},
    )
    .then(() => host.load());
  programStarted.catch(() => {}); // the page reports it

  // The terminal's scripts and the page's own module come once the program
  // waits for a key (or could not be loaded) and the copy of the screen
  // shows what it has drawn by then: their loading, their evaluation and
  // the terminal's opening, which hold the page for tens of milliseconds,
  // come after the answer to a key pressed on the first screen.
  Promise.all([firstDrawing, programStarted.catch(() => {})])
    .then(nextDrawing)
    .then(() => Promise.all([import('./tax90.js'), loadScript('xterm.js'), loadScript('addon-canvas.js')]))
    .then(([{ startPage }]) => startPage(host, programStarted))
    .catch((error) => {
      document.body.dataset.program = 'failed';
      document.getElementById('status').textContent = `The page could not be loaded: ${error.message}`;
    });
}

// A browser without WebAssembly (too old, or with it turned off) cannot
// run the program: the page says so at once, and shows none of its keys.
function cannotRun() {
  earlyKeys.end();
  document.body.dataset.program = 'unsupported';
  document.getElementById('status').textContent =
    'This browser cannot run tax90: it needs WebAssembly, which is turned off or missing here.';
  layout.request();
}

if (typeof WebAssembly === 'object') start();
else cannotRun();
