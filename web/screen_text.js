// The screen as text for those who do not read its cells: the stretches of
// text on each row, the field at the cursor, what to say after each answer,
// and the lines printed so far. All of it is read from what the screen
// shows: its rows, the "? " prompt before the cursor and the colours (a
// label and the amount after it are told apart by their colour or by a gap
// of three spaces or more).

// The frame's block and line characters, which are not read.
const FRAME_CHARACTER = /[\u2500-\u259f]/;

// The screen as rows of text (the frame as spaces) with the colour of each
// cell ('' for a blank), and the cursor (row and column from 0).
export function readScreen(terminal) {
  const buffer = terminal.buffer.active;
  const cell = buffer.getNullCell();
  const rows = [];
  for (let y = 0; y < terminal.rows; y += 1) {
    const line = buffer.getLine(buffer.viewportY + y);
    let text = '';
    const colours = [];
    for (let x = 0; x < terminal.cols; x += 1) {
      let char = (line && line.getCell(x, cell) && cell.getChars()) || ' ';
      if (FRAME_CHARACTER.test(char)) char = ' ';
      text += char;
      colours.push(char === ' ' ? '' : `${cell.getFgColorMode()}.${cell.getFgColor()}.${cell.isBold()}`);
    }
    rows.push({ text, colours });
  }
  return { rows, cursor: { row: buffer.cursorY, column: buffer.cursorX } };
}

// The stretches of a row: runs of text in one colour with gaps of at most
// two spaces, each { start, end, text, colour }.
function stretches(row) {
  const found = [];
  let current = null;
  let gap = 0;
  for (let x = 0; x < row.text.length; x += 1) {
    if (row.text[x] === ' ') {
      gap += 1;
    } else if (current && gap < 3 && row.colours[x] === current.colour) {
      current.end = x + 1;
      gap = 0;
    } else {
      current = { start: x, end: x + 1, colour: row.colours[x] };
      found.push(current);
      gap = 0;
    }
  }
  for (const stretch of found) stretch.text = row.text.slice(stretch.start, stretch.end);
  return found;
}

// A field is a stretch that begins with the "? " prompt.
const isField = (stretch) => stretch.text === '?' || stretch.text.startsWith('? ');

// The field at the cursor: the nearest stretch that begins before the
// cursor on its row, when it is a field, with the stretch before it as its
// label. Null where the cursor is at no field (a one-key question).
function fieldAt(screen) {
  const { row, column } = screen.cursor;
  const all = stretches(screen.rows[row]);
  let index = -1;
  while (index + 1 < all.length && all[index + 1].start < column) index += 1;
  if (index < 0 || !isField(all[index])) return null;
  const labelIndex = index > 0 && !isField(all[index - 1]) ? index - 1 : -1;
  const field = all[index];
  return {
    row,
    start: field.start,
    text: field.text,
    colour: field.colour,
    answer: field.text.slice(1).trim(),
    label: labelIndex >= 0 ? all[labelIndex].text : '',
    labelIndex,
  };
}

// The line being answered, for the strip: the field's label and the field
// up to the cursor; at a one-key question, the question before the cursor.
function lineBeingAnswered(screen) {
  const field = fieldAt(screen);
  if (field) return { label: field.label, field: field.text.padEnd(screen.cursor.column - field.start, ' ') };
  const question = stretches(screen.rows[screen.cursor.row]).filter((stretch) => stretch.start < screen.cursor.column);
  return { label: question.at(-1)?.text ?? '', field: '' };
}

// Parts of an announcement joined as sentences: a part that goes on in
// lower case continues the one before it (a question or a label written
// over two rows).
function sentences(parts) {
  let said = '';
  for (const part of parts) {
    if (said === '') said = part;
    else if (/^[a-z]/.test(part) || /[.,;:!?]$/.test(said)) said += ` ${part}`;
    else said += `. ${part}`;
  }
  return said;
}

// What the screen says as it changes, frame by frame, and what it has
// printed so far.
export class Narration {
  constructor() {
    this.screen = null;
    // What the last frame that changed the screen gave to say (null for
    // a frame that only echoed typing).
    this.said = null;
    // The lines printed so far, by the row and column of their value, in
    // the order printed: { row, start, label, value, shown } (shown: the
    // value's text as the screen shows it).
    this.printed = new Map();
  }

  // What to say about a new frame: the answered field's results, each
  // with its label, then the next field's label and prompt; for a new
  // screen with no field, its text. Null when there is nothing new to say:
  // an unchanged screen, or an answer being typed or edited.
  next(screen) {
    const before = this.screen;
    this.screen = screen;
    const changed = screen.rows.map((row, r) => {
      const old = before?.rows[r];
      return [...row.text].map((char, x) => (old ? char !== old.text[x] || row.colours[x] !== old.colours[x] : char !== ' '));
    });
    if (!changed.some((row) => row.includes(true))) return null;
    const answered = before && fieldAt(before);
    const field = fieldAt(screen);
    const inField = (r, x) => r === field.row && x >= field.start;
    if (answered && field && answered.row === field.row && answered.start === field.start) {
      if (changed.every((row, r) => row.every((cell, x) => !cell || inField(r, x)))) {
        this.said = null;
        return null;
      }
    }
    // The answer, as long as the screen still shows it.
    if (answered) {
      const shown = stretches(screen.rows[answered.row]).find((stretch) => stretch.start === answered.start);
      if (shown?.text === answered.text) this.remember(answered.row, shown, answered.label, answered.answer);
    }
    // A field reached by a one-key answer (a new worksheet, the amended
    // screen) brings only what is written in its colour: its results, not
    // every label of the screen.
    const colour = !answered && field ? field.colour : null;
    const parts = [];
    screen.rows.forEach((row, r) => {
      const all = stretches(row);
      const rowParts = [];
      const isNextLabel = (i) => field && r === field.row && i === field.labelIndex;
      for (let i = all.length - 1; i >= 0; i -= 1) {
        const stretch = all[i];
        if (stretch.used || isField(stretch) || isNextLabel(i)) continue;
        if (!changed[r].slice(stretch.start, stretch.end).includes(true)) continue;
        if (colour !== null && stretch.colour !== colour) continue;
        const label = i > 0 && !isField(all[i - 1]) && !isNextLabel(i - 1) ? all[i - 1] : null;
        if (label) label.used = true;
        rowParts.unshift(label ? `${label.text}, ${stretch.text}` : stretch.text);
        if (label) this.remember(r, stretch, label.text, stretch.text);
        else this.remember(r, stretch, stretch.text, '');
      }
      parts.push(...rowParts);
    });
    if (field) parts.push(`${field.label ? `${field.label}, ` : ''}question mark${field.answer ? `, ${field.answer}` : ''}`);
    this.said = sentences(parts);
    return this.said;
  }

  // The line being answered on the screen as it stands.
  answering() {
    return lineBeingAnswered(this.screen);
  }

  remember(row, stretch, label, value) {
    const key = `${row}:${stretch.start}`;
    this.printed.delete(key);
    this.printed.set(key, { row, start: stretch.start, label, value, shown: stretch.text });
  }

  // The lines printed so far that the screen still shows, as { label,
  // value } (a text with no label, such as a question, as its label), the
  // line being answered left out.
  lines() {
    const lines = [];
    for (const [key, line] of this.printed) {
      const shown = stretches(this.screen.rows[line.row]).find((stretch) => stretch.start === line.start);
      if (shown?.text !== line.shown) this.printed.delete(key);
      else if (line.row !== this.screen.cursor.row) lines.push(line);
    }
    return lines;
  }
}
