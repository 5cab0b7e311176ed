// Frame diffing and the choice of the cheapest cursor moves and SGR changes.
#include "console/renderer.hpp"

#include <algorithm>

#include "console/code_page.hpp"

namespace tax90 {

const std::array<int, 16> SGR_FOREGROUND = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
const std::array<int, 8> SGR_BACKGROUND = {40, 44, 42, 46, 41, 45, 43, 47};

namespace {

// A blank shows only its background: its foreground and blink can be left
// as the terminal has them.
bool is_blank(std::uint8_t code) { return code == ' ' || code == 0; }

bool looks_same(const Cell& a, const Cell& b) {
    if (a.code != b.code && !(is_blank(a.code) && is_blank(b.code))) return false;
    if (a.colour.background != b.colour.background) return false;
    return is_blank(a.code) || (a.colour.foreground == b.colour.foreground && a.colour.blink == b.colour.blink);
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

std::string csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) append_number(s, n);
    s += final;
    return s;
}

}  // namespace

void Renderer::invalidate() {
    shown_known_ = false;
    row_ = 0;
    pen_known_ = false;
    cursor_shown_ = CursorShown::unknown;
}

void Renderer::move_to(std::string& out, int row, int column) {
    if (row_ == row && column_ == column) return;
    std::string best = "\x1b[";
    if (row != 1 || column != 1) append_number(best, row);
    if (column != 1) {
        best += ';';
        append_number(best, column);
    }
    best += 'H';
    if (row_ != 0) {
        std::string rel;
        if (column == 1 && column_ != 1) rel.push_back('\r');
        if (row == row_ + 1 && column == 1) {
            rel.push_back('\n');  // no scroll: the terminal's cursor is above its last row
        } else {
            if (row > row_) rel += csi(row - row_, 'B');
            if (row < row_) rel += csi(row_ - row, 'A');
            const int from = (column == 1) ? 1 : column_;
            if (column > from) rel += csi(column - from, 'C');
            if (column < from)
                rel +=
                    (from - column <= 3) ? std::string(static_cast<std::size_t>(from - column), '\b') : csi(from - column, 'D');
        }
        if (rel.size() < best.size()) best = rel;
    }
    out += best;
    row_ = row;
    column_ = column;
}

void Renderer::set_pen(std::string& out, Colour colour) {
    if (pen_known_ && pen_ == colour) return;
    std::string params;
    auto add = [&params](int p) {
        if (!params.empty()) params += ';';
        append_number(params, p);
    };
    if (!pen_known_) {
        add(0);
        if (colour.blink) add(5);
    } else if (colour.blink != pen_.blink) {
        add(colour.blink ? 5 : 25);
    }
    if (!pen_known_ || colour.foreground != pen_.foreground) add(SGR_FOREGROUND[colour.foreground]);
    if (!pen_known_ || colour.background != pen_.background) add(SGR_BACKGROUND[colour.background]);
    out += "\x1b[" + params + "m";
    pen_ = colour;
    pen_known_ = true;
}

void Renderer::write_cell(std::string& out, int row, int column, const Cell& cell) {
    Colour wanted = cell.colour;
    if (is_blank(cell.code) && pen_known_) {
        // Keep the pen's foreground and blink: a blank shows neither.
        wanted.foreground = pen_.foreground;
        wanted.blink = pen_.blink;
    }
    set_pen(out, wanted);
    out += cp437_utf8(cell.code);
    Cell shown = cell;
    shown.colour = wanted;
    shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = shown;
    // After the last column the terminal's cursor waits at the margin in a
    // state terminals disagree on: forget where it is.
    if (column == SCREEN_COLUMNS)
        row_ = 0;
    else
        ++column_;
}

void Renderer::erase_screen(std::string& out, std::uint8_t background) {
    set_pen(out, Colour{pen_known_ ? pen_.foreground : std::uint8_t{7}, background, pen_known_ && pen_.blink});
    out += "\x1b[2J";
    for (ScreenRow& row : shown_) row.fill(Cell{' ', pen_});
    shown_known_ = true;
}

void Renderer::clear_if_mostly_blank(std::string& out, const Screen& screen) {
    // A clear pays when many cells become blanks of one background and few
    // cells that already look right would have to be written again.
    std::array<int, 8> gain{};
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const Cell& now = screen.cell(row, column);
            const Cell& was = shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
            const bool same = looks_same(now, was);
            for (std::size_t b = 0; b < gain.size(); ++b) {
                const bool blank_here = is_blank(now.code) && now.colour.background == b;
                if (blank_here && !same) ++gain[b];
                if (!blank_here && same && !(is_blank(was.code) && was.colour.background == b)) --gain[b];
            }
        }
    }
    const auto best = std::max_element(gain.begin(), gain.end());
    if (*best >= CLEAR_GAIN) erase_screen(out, static_cast<std::uint8_t>(best - gain.begin()));
}

std::string Renderer::render(const Screen& screen, bool cursor_visible) {
    std::string out;
    if (!shown_known_) {
        out += "\x1b[0m\x1b[H";
        row_ = 1;
        column_ = 1;
        pen_known_ = false;
        if (background_erase_)
            erase_screen(out, 0);  // a known black screen: only what differs is sent
        else
            out += "\x1b[2J";  // the terminal's own blanks: every cell is sent
    } else if (background_erase_) {
        clear_if_mostly_blank(out, screen);
    }
    const bool all_changed = !shown_known_;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        const ScreenRow& now = screen.cells()[static_cast<std::size_t>(row - 1)];
        ScreenRow& was = shown_[static_cast<std::size_t>(row - 1)];
        auto changed = [&](int column) {
            const auto i = static_cast<std::size_t>(column - 1);
            return all_changed || !looks_same(now[i], was[i]);
        };
        // Erases a run of blanks of one background from `column` when that
        // is cheaper than writing them: to the row's end, or a long run in
        // the middle. True when it did; `column` is then past the run.
        auto erase_run = [&](int& column) {
            if (!background_erase_) return false;
            const Cell& first = now[static_cast<std::size_t>(column - 1)];
            if (!is_blank(first.code)) return false;
            int end = column;
            int changes = 0;
            while (end <= SCREEN_COLUMNS && is_blank(now[static_cast<std::size_t>(end - 1)].code) &&
                   now[static_cast<std::size_t>(end - 1)].colour.background == first.colour.background) {
                changes += changed(end) ? 1 : 0;
                ++end;
            }
            const bool to_row_end = end > SCREEN_COLUMNS;
            if (changes < (to_row_end ? ERASE_TO_END_MIN : ERASE_RUN_MIN)) return false;
            move_to(out, row, column);
            set_pen(out, Colour{pen_.foreground, first.colour.background, pen_.blink});
            if (to_row_end) {
                out += "\x1b[K";
            } else {
                out += "\x1b[";
                append_number(out, end - column);
                out += 'X';
            }
            // Erasing leaves the terminal's cursor where it was.
            for (int c = column; c < end; ++c) was[static_cast<std::size_t>(c - 1)] = Cell{' ', pen_};
            column = end;
            return true;
        };
        int column = 1;
        while (column <= SCREEN_COLUMNS) {
            if (!changed(column)) {
                ++column;
                continue;
            }
            if (erase_run(column)) continue;
            move_to(out, row, column);
            while (column <= SCREEN_COLUMNS) {
                write_cell(out, row, column, now[static_cast<std::size_t>(column - 1)]);
                ++column;
                if (column > SCREEN_COLUMNS) break;
                if (changed(column)) {
                    if (erase_run(column)) break;
                    continue;
                }
                // An unchanged gap: rewrite it when that is cheaper than a
                // move over it and needs no colour change.
                int next = column;
                while (next <= SCREEN_COLUMNS && !changed(next)) ++next;
                if (next > SCREEN_COLUMNS) break;
                std::size_t rewrite = 0;
                bool same_pen = true;
                for (int c = column; c < next; ++c) {
                    const Cell& cell = now[static_cast<std::size_t>(c - 1)];
                    rewrite += cp437_utf8(cell.code).size();
                    same_pen =
                        same_pen && cell.colour.background == pen_.background &&
                        (is_blank(cell.code) || (cell.colour.foreground == pen_.foreground && cell.colour.blink == pen_.blink));
                }
                if (!same_pen || rewrite > csi(next - column, 'C').size()) break;
                while (column < next) {
                    write_cell(out, row, column, now[static_cast<std::size_t>(column - 1)]);
                    ++column;
                }
            }
        }
    }
    shown_known_ = true;
    if (cursor_visible) {
        move_to(out, screen.row(), screen.column());
        if (cursor_shown_ != CursorShown::yes) out += "\x1b[?25h";
        cursor_shown_ = CursorShown::yes;
    } else if (cursor_shown_ != CursorShown::no) {
        out += "\x1b[?25l";
        cursor_shown_ = CursorShown::no;
    }
    return out;
}

}  // namespace tax90
