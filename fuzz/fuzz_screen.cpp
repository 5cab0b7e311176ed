// Fuzz target for the screen model and the renderer: a byte-coded run of
// screen operations with arbitrary int arguments, rendered every few
// operations into a small terminal model that checks the frame shows the
// screen.
//
// Input: each operation is one byte (its code modulo the number of
// operations) followed by its arguments, drawn by FuzzedDataProvider. A
// bad argument must raise the bad-argument fault and nothing else; the run
// goes on with the next operation. The cursor must stay on the screen.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/code_page.hpp"
#include "console/fault.hpp"
#include "console/renderer.hpp"
#include "console/screen.hpp"

namespace {

using tax90::Cell;
using tax90::Colour;
using tax90::Screen;
using tax90::SCREEN_COLUMNS;
using tax90::SCREEN_ROWS;

// Prints the broken rule and aborts, which libFuzzer records as a crash. As it never returns, a
// check that calls it also guards the code below: an index is in range once its check has passed.
[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_screen: %s\n", what);
    std::abort();
}

// A small terminal that understands what the renderer may send and treats
// everything that terminals disagree on as a finding: writing or a relative
// move at the right margin after the last column was written, a move off
// the screen, a line feed on the last row.
class Terminal {
public:
    // A terminal whose erases fill with the pen's background accepts the
    // erases of a row's end (EL) and of a run of cells (ECH); any other
    // terminal is sent neither.
    explicit Terminal(bool erases_fill_background) : erases_(erases_fill_background) {}

    // What a terminal shows before the program's first frame: anything.
    void forget() {
        // Each value is one that a frame must not rely on. The margin flag makes a relative move a
        // finding, the negative pen makes a glyph without prior colours one, and a cell the frame
        // leaves alone keeps background -1, which no colour parameter sets.
        for (auto& row : cells_) row.fill(Shown{0xFFFD, -1, -1, false});
        row_ = 13;
        column_ = 40;
        pending_wrap_ = true;
        pen_ = Pen{-2, -2, false};
        cursor_visible_ = true;
    }

    // Takes one whole frame. control() and glyph() return the index just after what they used; a
    // sequence cut off at the end of the frame is a finding, so nothing is carried over to the
    // next call but the cursor, pen and cells.
    void feed(std::string_view out) {
        std::size_t i = 0;
        while (i < out.size()) {
            const auto c = static_cast<unsigned char>(out[i]);
            if (c == 0x1b) {
                i = control(out, i);
            } else if (c == '\r') {
                // Besides an absolute position (CSI H), this is the only way the frame can leave
                // the margin state.
                column_ = 1;
                pending_wrap_ = false;
                ++i;
            } else if (c == '\n') {
                // The column stays as it is, so "\n" is a plain move down and needs "\r" to reach
                // column 1.
                if (pending_wrap_) finding("line feed at the margin");
                if (row_ == SCREEN_ROWS) finding("line feed on the last row would scroll");
                ++row_;
                ++i;
            } else if (c == '\b') {
                if (pending_wrap_) finding("backspace at the margin");
                if (column_ == 1) finding("backspace at column 1");
                --column_;
                ++i;
            } else if (c < 0x20 || c == 0x7f) {
                finding("control code in the frame");
            } else {
                i = glyph(out, i);
            }
        }
    }

    // The screen as the terminal shows it must look like the model: same
    // glyph and background everywhere, same foreground and blink where the
    // glyph is not blank.
    void compare(const Screen& screen, bool cursor_visible) const {
        for (int r = 1; r <= SCREEN_ROWS; ++r) {
            for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
                const Cell& want = screen.cell(r, c);
                const Shown& got = cells_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
                if (got.glyph != tax90::CP437_UNICODE[want.code]) finding("terminal shows another glyph");
                if (got.background != want.colour.background) finding("terminal shows another background");
                // A blank shows only its background. Erased cells hold foreground -1, so comparing
                // it here would report each correct erase.
                const bool blank = want.code == ' ' || want.code == 0;
                if (!blank && (got.foreground != want.colour.foreground || got.blink != want.colour.blink))
                    finding("terminal shows another foreground or blink");
            }
        }
        if (cursor_visible_ != cursor_visible) finding("cursor visibility not as asked");
        // A hidden cursor may end the frame anywhere, even at the margin.
        if (cursor_visible) {
            if (pending_wrap_) finding("visible cursor left at the margin");
            if (row_ != screen.row() || column_ != screen.column()) finding("visible cursor not at the model's cursor");
        }
    }

private:
    bool erases_;
    // One cell as shown, colours in PC order: foreground 0-15, background 0-7. A foreground of -1
    // means no glyph has set it; a background of -1 is the terminal's default or unknown.
    struct Shown {
        char32_t glyph;
        int foreground;
        int background;
        bool blink;
    };
    // The colours the next glyph gets. -1 is the terminal's default after SGR 0 and -2 is unknown
    // after forget(); both are refused when a glyph is written.
    struct Pen {
        int foreground;
        int background;
        bool blink;
    };

    // Decodes one UTF-8 character and puts it under the cursor. Bytes E2 96 88 give 0x02, then
    // 0x96, then 0x2588.
    std::size_t glyph(std::string_view out, std::size_t i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // The top bits of the lead byte give the length: 110 is two bytes, 1110 is three. A stray
        // continuation byte or a four-byte lead gives 0 and is refused below.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
        // The length check comes before the loop so that out[i + k] stays inside the frame.
        if (n == 0 || i + n > out.size()) finding("bad UTF-8 in the frame");
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : (c & 0x0Fu);
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(out[i + k]);
            if ((b & 0xC0) != 0x80) finding("bad UTF-8 in the frame");
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (pending_wrap_) finding("glyph written at the margin (autowrap)");
        if (pen_.foreground < 0 || pen_.background < 0) finding("glyph written with the terminal's default colours");
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
            Shown{cp, pen_.foreground, pen_.background, pen_.blink};
        // The column stays on the last one after it is written; the flag alone tells this state
        // from a cursor that was moved there.
        if (column_ == SCREEN_COLUMNS)
            pending_wrap_ = true;
        else
            ++column_;
        return i + n;
    }

    // ESC [ params final, and ESC [ ? 25 h / l.
    std::size_t control(std::string_view out, std::size_t i) {
        if (i + 1 >= out.size() || out[i + 1] != '[') finding("escape other than CSI");
        i += 2;
        bool private_mode = false;
        if (i < out.size() && out[i] == '?') private_mode = true, ++i;
        // Starts as zeros, so an omitted parameter reads as 0: "ESC [ ; 5 H" gives count 2 with 0
        // and 5, which is row 1, column 5.
        std::array<int, 8> p{};
        std::size_t count = 0;
        bool have_digit = false;
        for (; i < out.size(); ++i) {
            const char c = out[i];
            if (c >= '0' && c <= '9') {
                if (count == 0) count = 1;
                p[count - 1] = p[count - 1] * 10 + (c - '0');
                // Tested after each digit, so the value never passes 100009 and the int cannot
                // overflow.
                if (p[count - 1] > 10000) finding("huge CSI parameter");
                have_digit = true;
            } else if (c == ';') {
                if (count == 0) count = 1;
                // Tested before the next digit is stored, which keeps count - 1 inside the array.
                if (++count > p.size()) finding("too many CSI parameters");
            } else {
                break;
            }
        }
        if (i >= out.size()) finding("unterminated CSI");
        const char final = out[i++];
        (void)have_digit;
        // Missing and zero both mean the fallback, as terminals read them: "ESC [ 0 C" moves one
        // column. With fallback 1 the result is at least 1, so the position check needs no lower
        // bound.
        auto param = [&](std::size_t k, int fallback) { return k < count && p[k] != 0 ? p[k] : fallback; };
        if (private_mode) {
            if (count != 1 || p[0] != 25 || (final != 'h' && final != 'l')) finding("unknown private mode");
            cursor_visible_ = final == 'h';
            return i;
        }
        switch (final) {
        case 'H': {
            const int r = param(0, 1);
            const int c = param(1, 1);
            if (r > SCREEN_ROWS || c > SCREEN_COLUMNS) finding("cursor position off the screen");
            row_ = r;
            column_ = c;
            pending_wrap_ = false;
            break;
        }
        case 'A':
        case 'B':
        case 'C':
        case 'D': {
            if (count > 1) finding("relative move with two parameters");
            if (pending_wrap_) finding("relative move at the margin");
            const int n = param(0, 1);
            if (final == 'A') row_ -= n;
            if (final == 'B') row_ += n;
            if (final == 'C') column_ += n;
            if (final == 'D') column_ -= n;
            // Real terminals clamp such a move, which would hide a wrong count, so here it is a
            // finding.
            if (row_ < 1 || row_ > SCREEN_ROWS || column_ < 1 || column_ > SCREEN_COLUMNS)
                finding("relative move off the screen");
            break;
        }
        case 'J':
            // Leaves the cursor and the margin flag as they were.
            if (count != 1 || p[0] != 2) finding("erase other than the whole screen");
            for (auto& row : cells_) row.fill(Shown{' ', -1, pen_.background, false});
            break;
        case 'K':
        case 'X': {
            if (!erases_) finding("erase of cells sent to a terminal that erases with its own colour");
            if (pending_wrap_) finding("erase at the margin");
            if (count > 1 || (final == 'K' && count == 1 && p[0] != 0)) finding("erase with unexpected parameters");
            // EL covers the cursor's column too: from column 78 of 80 it erases 3 cells. ECH from
            // there may erase at most 3, since 78 + 3 - 1 = 80. Neither moves the cursor.
            const int n = final == 'K' ? SCREEN_COLUMNS - column_ + 1 : param(0, 1);
            if (column_ + n - 1 > SCREEN_COLUMNS) finding("erase past the row's end");
            auto& row = cells_[static_cast<std::size_t>(row_ - 1)];
            for (int c = column_; c < column_ + n; ++c)
                row[static_cast<std::size_t>(c - 1)] = Shown{' ', -1, pen_.background, false};
            break;
        }
        case 'm':
            if (count == 0) finding("SGR without parameters");
            // Applied left to right, so a 0 wipes the colours given before it and keeps those
            // after it.
            for (std::size_t k = 0; k < count; ++k) sgr(p[k]);
            break;
        default:
            finding("unknown CSI");
        }
        return i;
    }

    void sgr(int n) {
        // The PC palette in ANSI order: black blue green cyan red magenta
        // brown white, then the bright eight.
        static constexpr std::array<int, 8> ANSI_OF_PC = {0, 4, 2, 6, 1, 5, 3, 7};
        // A reset leaves both colours at the default, so a frame must set both again before its
        // next glyph.
        if (n == 0) {
            pen_ = Pen{-1, -1, false};
            return;
        }
        if (n == 5) return void(pen_.blink = true);
        if (n == 25) return void(pen_.blink = false);
        // Looks for the PC colour whose ANSI number matches: 34 is foreground 1, 94 is foreground
        // 9 and 43 is background 6. Bright backgrounds (100-107) and bold (1) match nothing and
        // are findings.
        for (int pc = 0; pc < 8; ++pc) {
            if (n == 30 + ANSI_OF_PC[static_cast<std::size_t>(pc)]) return void(pen_.foreground = pc);
            if (n == 90 + ANSI_OF_PC[static_cast<std::size_t>(pc)]) return void(pen_.foreground = pc + 8);
            if (n == 40 + ANSI_OF_PC[static_cast<std::size_t>(pc)]) return void(pen_.background = pc);
        }
        finding("unknown SGR parameter");
    }

    // Indexed from 0, while row_ and column_ count from 1.
    std::array<std::array<Shown, SCREEN_COLUMNS>, SCREEN_ROWS> cells_{};
    int row_ = 1;
    int column_ = 1;
    bool pending_wrap_ = false;
    // Zeros are a known pen, black on black, so forget() must run before the first frame for
    // missing colours to be noticed.
    Pen pen_{};
    bool cursor_visible_ = true;
};

// An argument: mostly near the valid range, sometimes any int.
int argument(FuzzedDataProvider& in) {
    // The ranges straddle the limits tested below: 25 rows and colours 15 and 31 in the first, 80
    // columns and code 255 in the second, count 32767 in the third. Once the input is used up,
    // each draw gives its minimum, so the result is -2.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return in.ConsumeIntegralInRange<int>(-2, 40);
    case 1:
        return in.ConsumeIntegralInRange<int>(-2, 300);
    case 2:
        return in.ConsumeIntegralInRange<int>(32760, 32770);
    default:
        return in.ConsumeIntegral<int>();
    }
}

void check_cursor(const Screen& s) {
    if (s.row() < 1 || s.row() > SCREEN_ROWS || s.column() < 1 || s.column() > SCREEN_COLUMNS) finding("cursor off the screen");
}

// Runs op, which must raise the bad-argument fault exactly when bad.
template <typename Op>
void expect_fault_iff(bool bad, Op op) {
    // Checks both directions: a fault for a good argument and silence for a bad one. An exception
    // of another type is not caught and ends the run as a crash.
    try {
        op();
    } catch (const tax90::Fault& fault) {
        if (fault.number != tax90::FAULT_BAD_ARGUMENT) finding("fault other than the bad argument");
        if (!bad) finding("bad-argument fault for a good argument");
        return;
    }
    if (bad) finding("bad argument accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Screen screen;
    const bool erases = in.ConsumeBool();
    tax90::Renderer renderer;
    // Renderer and terminal must get the same flag before the first frame, or a permitted erase
    // would be reported.
    renderer.set_background_erase(erases);
    Terminal terminal(erases);
    terminal.forget();
    bool visible = true;
    int since_render = 0;

    // Feeds one frame, compares, then renders again: the renderer must remember what it sent and
    // have nothing to add. The visibility is kept for the frames that come without an operation
    // asking for them.
    auto render = [&](bool cursor_visible) {
        visible = cursor_visible;
        terminal.feed(renderer.render(screen, cursor_visible));
        terminal.compare(screen, cursor_visible);
        if (!renderer.render(screen, cursor_visible).empty()) finding("second frame of an unchanged screen not empty");
        since_render = 0;
    };

    // The cap bounds the time one input can take.
    for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 14);
        switch (op) {
        case 0: {
            // Drawn in separate declarations because these run left to right, while the order of
            // function arguments is unspecified and would make an input mean different things
            // between compilers.
            const int r = argument(in), c = argument(in);
            expect_fault_iff(r < 1 || r > 25 || c < 1 || c > 80, [&] { screen.locate(r, c); });
            if (r >= 1 && r <= 25 && c >= 1 && c <= 80 && (screen.row() != r || screen.column() != c))
                finding("locate did not move the cursor there");
            break;
        }
        case 1: {
            const int f = argument(in), b = argument(in);
            expect_fault_iff(f < 0 || f > 31 || b < 0 || b > 15, [&] { screen.set_colour(f, b); });
            break;
        }
        case 2:
            screen.clear_screen();
            if (screen.row() != 1 || screen.column() != 1) finding("clear_screen left the cursor elsewhere");
            break;
        case 3: {
            const std::string text = in.ConsumeRandomLengthString(300);
            // Any bytes may come, control codes and NUL included. The result is judged by the
            // cursor check and the next frame.
            screen.put_text(text);
            break;
        }
        case 4:
            screen.end_line();
            break;
        case 5:
            screen.tab_to(argument(in));
            // Every int must be accepted here: a fault would escape and end the run.
            break;
        case 6: {
            const int count = argument(in), code = argument(in);
            std::string s;
            expect_fault_iff(count < 0 || count > 32767 || code < 0 || code > 255, [&] { s = tax90::repeat_char(count, code); });
            // After a fault s is still empty, so the result is checked only for good arguments. A
            // count of 0 passes with an empty string.
            if (count >= 0 && count <= 32767 && code >= 0 && code <= 255 &&
                (s.size() != static_cast<std::size_t>(count) ||
                 s.find_first_not_of(static_cast<char>(code)) != std::string::npos))
                finding("repeat_char result is not count copies of code");
            break;
        }
        case 7: {
            const int count = argument(in);
            const std::string text = in.ConsumeRandomLengthString(8);
            std::string s;
            // An empty text is bad even when count is 0.
            expect_fault_iff(text.empty() || count < 0 || count > 32767, [&] { s = tax90::repeat_char(count, text); });
            if (!text.empty() && count >= 0 && count <= 32767 &&
                (s.size() != static_cast<std::size_t>(count) || s.find_first_not_of(text[0]) != std::string::npos))
                finding("repeat_char result is not count copies of the first character");
            break;
        }
        case 8: {
            const auto code = in.ConsumeIntegral<std::uint8_t>();
            // Taken before the write, which moves the cursor.
            const int r = screen.row(), c = screen.column();
            screen.write_char(code);
            // The code lands under the old cursor, a row higher when the
            // advance after column 80 of row 24 scrolled (row 25 never
            // scrolls).
            const bool scrolled = c == 80 && r == 24;
            const Cell& cell = screen.cell(scrolled ? r - 1 : r, c);
            if (cell.code != code || !(cell.colour == screen.colour()))
                finding("write_char did not store the code in the current colour");
            break;
        }
        case 9:
            screen.line_advance();
            break;
        case 10:
            screen.cursor_back();
            break;
        case 11: {
            const auto code = in.ConsumeIntegral<std::uint8_t>();
            const int r = screen.row(), c = screen.column();
            screen.store_char(code);
            if (screen.row() != r || screen.column() != c) finding("store_char moved the cursor");
            if (screen.cell(r, c).code != code || !(screen.cell(r, c).colour == screen.colour()))
                finding("store_char did not store the code in the current colour");
            break;
        }
        case 12:
            render(in.ConsumeBool());
            break;
        case 13:
            // The two belong together: the terminal loses its contents, so the renderer must stop
            // relying on them and draw everything. Without invalidate() a frame of changes alone
            // would fail the comparison.
            renderer.invalidate();
            terminal.forget();
            break;
        default: {
            // A run of the writing step, as a prompt or an echoed answer.
            const int n = in.ConsumeIntegralInRange<int>(1, 200);
            // Up to 200 letters can pass the row's end more than once, and near the bottom this
            // exercises scrolling.
            for (int k = 0; k < n; ++k) screen.write_char(static_cast<std::uint8_t>('A' + k % 26));
            break;
        }
        }
        check_cursor(screen);
        // A frame follows every fourth operation without one. A render operation resets the count
        // and is then counted itself, so three more operations follow before the next automatic
        // frame.
        if (++since_render >= 4) render(visible);
    }
    // Covers the operations since the last frame, and gives an input with no operations its first
    // one.
    render(visible);
    return 0;
}
