// Bytes sent to the terminal by tax90's renderer against ncurses, on the
// same frames: the screens of one whole regular and one whole amended pass,
// recorded headless at each wait for a key, for each of four TERMs. Each
// renderer's bytes are fed to a terminal emulator and must show every frame
// exactly, so only working output is counted.
//
// ncurses is driven as well as it can be: newterm for the TERM, raw mode,
// start_color and use_default_colors (so its reset at the end of each
// update is the terminal's own colours, not a white-on-black pair), one
// doupdate per frame, and the same freedom on blanks that tax90's renderer
// takes: a blank shows only its background, so a blank that ncurses takes
// the terminal to show on that background keeps whatever foreground and
// blink it has there, and a blank to be written takes those of the changed
// cell before it (the pen ncurses holds as it writes along the row), as do
// kept blanks in a short gap between two changes (the gap limit giving
// ncurses its fewest bytes on each TERM is kept). Its initialisation
// strings and its first clear (one update before the first frame) and
// endwin are left out of its figures; tax90's first frame includes its own
// clear. Both sides are counted as the bytes written for each of the same
// frames, and both streams are replayed into libvterm and checked to show
// every frame exactly.
//
// Both sides know the same about erasing. tmux erases with the current
// background although its terminfo entries do not say bce: tax90 erases
// there, and ncurses is given a private copy of the tmux-256color entry
// with bce added, and ech (the erase of a run of cells, which tmux does
// with the colour and tax90 sends there, but the entry leaves out):
// infocmp -x, tic -x into a temporary directory, TERMINFO pointing to it
// for newterm only. GNU screen erases with the terminal's default
// background, which libvterm would not show: on screen-256color both
// streams are also replayed into a second libvterm, and the run fails when
// a frame ends with a cell still showing an erase (of the screen, a row,
// cells, or by a scroll, insert or delete) made while a background colour
// was set. There the floor is printed too: for each frame, the UTF-8 bytes
// of the glyph of every cell that looks different from the frame before
// (every cell of a pass's first frame; a blank as one space; a blank
// differs only by its background), with no cursor move, colour change or
// anything else. No renderer on a terminal that cannot erase with a colour
// can send less without a repeat sequence, which screen's entry does not
// offer; a frame sent in fewer bytes fails the run.
//
// Run: build with -DTAX90_BENCH=ON, then `<build>/bench/bench_output_vs_ncurses`
// (or `cmake --build <build> --target bench`). Targets: tax90's total at
// most 0.8 of ncurses's on xterm, rxvt and tmux, at most 0.85 on screen
// (where no blank can be erased, so writing them costs both sides alike and
// ncurses's larger overhead weighs less), and for every TERM the echo of one
// typed character at most 8 bytes; the exit status is 1 when a target is
// missed, 2 when the run failed (a TERM without a terminfo entry included).
#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include "bench_common.hpp"
#include "console/code_page.hpp"
#include "console/renderer.hpp"
#include "console/screen.hpp"
#include "console/terminal.hpp"
#include "frames.hpp"

// Last: the curses macros (move, clear, erase...) would clash with C++
// names, so none are defined and the w-functions are called instead.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

using tax90::bench::printable;

using tax90::Cell;
using tax90::SCREEN_COLUMNS;
using tax90::SCREEN_ROWS;
using tax90::bench::RecordedFrame;

// The two passes, as in the end-to-end estimates: a key at each start
// screen, then the worksheet's answers.
constexpr std::string_view REGULAR_KEYS = "  S\r2\r30000\r0\rR100\r13.5\r10000\r0\r0\r5000\r1000\r500\r\rN";
constexpr std::string_view AMENDED_KEYS = "  S\r2\r30000\r0\ra100\r200\r300\r\r3\rn";

// Each TERM, whether the terminal it names fills erased cells with the
// current background colour, whether ncurses must be told so by a private
// entry (its own entry says neither bce nor ech), and the target for
// tax90's total against ncurses's.
struct TermCase {
    const char* term;
    bool erases_with_colour;
    bool own_entry;
    double ratio_target;
};
constexpr std::array<TermCase, 4> TERMS = {{
    {"xterm-256color", true, false, 0.8},
    {"screen-256color", false, false, 0.85},
    {"tmux-256color", true, true, 0.8},
    {"rxvt-unicode-256color", true, false, 0.8},
}};

constexpr std::size_t ECHO_TARGET = 8;

// The ANSI (curses) colour of each PC palette colour 0-15, and back: the
// PC order swaps blue with red and cyan with yellow. Its own inverse.
constexpr std::array<short, 16> ANSI_OF_PC = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

bool is_blank(std::uint8_t code) { return code == ' ' || code == 0; }

char32_t glyph(std::uint8_t code) { return code == 0 ? U' ' : tax90::CP437_UNICODE[code]; }

// Whether two cells show alike: the same glyph (a blank as any blank) on
// the same background and, unless blank, in the same foreground and blink.
bool looks_same(const Cell& a, const Cell& b) {
    if (is_blank(a.code) != is_blank(b.code) || (!is_blank(a.code) && a.code != b.code)) return false;
    if (a.colour.background != b.colour.background) return false;
    return is_blank(a.code) || (a.colour.foreground == b.colour.foreground && a.colour.blink == b.colour.blink);
}

// The least each frame of a pass needs on a terminal that cannot erase with
// a colour: the UTF-8 bytes of the glyph of every cell that shows otherwise
// than in the frame before (every cell of the first frame), a blank as one
// space, and nothing else: no cursor move, colour change or cursor show.
std::vector<std::size_t> floor_bytes(const std::vector<RecordedFrame>& frames) {
    std::vector<std::size_t> floors;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::size_t n = 0;
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                const Cell& cell = frames[i].screen.cell(row, column);
                if (i > 0 && looks_same(cell, frames[i - 1].screen.cell(row, column))) continue;
                n += is_blank(cell.code) ? 1 : tax90::cp437_utf8(cell.code).size();
            }
        }
        floors.push_back(n);
    }
    return floors;
}

// A terminal that both renderers' bytes are shown on, to prove that the
// bytes counted draw the frames.
class Emulator {
public:
    Emulator() : vt_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // Empty when the emulator shows the frame: every character and
    // background, the foreground and blink of every non-blank cell, the
    // cursor's visibility and, when visible, its place. Else the first
    // difference.
    std::string differs_from(const RecordedFrame& frame) const {
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                VTermScreenCell c{};
                vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
                const Cell& want = frame.screen.cell(row, column);
                const char32_t got = c.chars[0] == 0 ? U' ' : c.chars[0];
                const std::string at = "row " + std::to_string(row) + " column " + std::to_string(column);
                if (got != glyph(want.code)) return at + ": character";
                if (!VTERM_COLOR_IS_INDEXED(&c.bg) || ANSI_OF_PC[c.bg.indexed.idx] != want.colour.background)
                    return at + ": background";
                if (is_blank(want.code)) continue;
                if (!VTERM_COLOR_IS_INDEXED(&c.fg) || ANSI_OF_PC[c.fg.indexed.idx] != want.colour.foreground)
                    return at + ": foreground";
                if ((c.attrs.blink != 0) != want.colour.blink) return at + ": blink";
            }
        }
        if (cursor_visible_ != frame.cursor_visible) return frame.cursor_visible ? "cursor hidden" : "cursor shown";
        if (frame.cursor_visible) {
            VTermPos p{};
            vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
            if (p.row + 1 != frame.screen.row() || p.col + 1 != frame.screen.column())
                return "cursor at row " + std::to_string(p.row + 1) + " column " + std::to_string(p.col + 1);
        }
        return {};
    }

private:
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible_ = value->boolean != 0;
        return 1;
    }
    static constexpr VTermScreenCallbacks CALLBACKS = [] {
        VTermScreenCallbacks callbacks{};
        callbacks.settermprop = &Emulator::settermprop;
        return callbacks;
    }();

    VTerm* vt_;
    VTermScreen* screen_;
    bool cursor_visible_ = true;
};

// The bytes of each frame of one run, and what was sent outside the frames
// (ncurses's set-up and endwin); both renderers' bytes checked on the
// emulator.
struct RenderedRun {
    std::vector<std::string> frames;
    std::size_t setup = 0;
    std::size_t teardown = 0;
    bool bce = false;  // ncurses: its entry for the TERM says bce
    bool ech = false;  // and has ech
    std::size_t total() const {
        std::size_t n = 0;
        for (const std::string& f : frames) n += f.size();
        return n;
    }
};

// A terminal that erases with its default background whatever colour is
// set (GNU screen), watched for what would show otherwise there than on
// libvterm, which erases with the colour: a cell still showing, at the end
// of a frame, an erase made while a background colour was set. An erase
// written over within the frame (ncurses's insert at the last cell) shows
// nothing. libvterm's state layer reports erases of the screen, of rows and
// of cells, and, with no scroll handler here, a scroll or an insert or
// delete of lines or characters as a move and an erase.
class ColourEraseWatch {
public:
    ColourEraseWatch() : vt_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)) {
        vterm_set_utf8(vt_, 1);
        state_ = vterm_obtain_state(vt_);
        vterm_state_set_callbacks(state_, &CALLBACKS, this);
        vterm_state_reset(state_, 1);
    }
    ~ColourEraseWatch() { vterm_free(vt_); }
    ColourEraseWatch(const ColourEraseWatch&) = delete;
    ColourEraseWatch& operator=(const ColourEraseWatch&) = delete;

    // Empty when, after the bytes, no cell shows an erase made with a
    // background colour set; else the first such cell.
    std::string feed(std::string_view bytes) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        for (int row = 0; row < SCREEN_ROWS; ++row)
            for (int column = 0; column < SCREEN_COLUMNS; ++column)
                if (erased_in_colour_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                    return "leaves row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) +
                           " erased with a background colour set";
        return {};
    }

private:
    using Marks = std::array<std::array<bool, SCREEN_COLUMNS>, SCREEN_ROWS>;

    void mark(VTermRect rect, bool on) {
        for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, SCREEN_ROWS); ++row)
            for (int column = std::max(rect.start_col, 0); column < std::min(rect.end_col, SCREEN_COLUMNS); ++column)
                erased_in_colour_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = on;
    }
    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        static_cast<ColourEraseWatch*>(user)->mark(VTermRect{pos.row, pos.row + 1, pos.col, pos.col + std::max(info->width, 1)},
                                                   false);
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect src, void* user) {
        auto* self = static_cast<ColourEraseWatch*>(user);
        const Marks before = self->erased_in_colour_;
        const auto rows = static_cast<std::size_t>(dest.end_row - dest.start_row);
        const auto columns = static_cast<std::size_t>(dest.end_col - dest.start_col);
        const auto to_row = static_cast<std::size_t>(dest.start_row);
        const auto to_column = static_cast<std::size_t>(dest.start_col);
        const auto from_row = static_cast<std::size_t>(src.start_row);
        const auto from_column = static_cast<std::size_t>(src.start_col);
        for (std::size_t row = 0; row < rows; ++row)
            for (std::size_t column = 0; column < columns; ++column)
                self->erased_in_colour_[to_row + row][to_column + column] = before[from_row + row][from_column + column];
        return 1;
    }
    static int erase(VTermRect rect, int /*selective*/, void* user) {
        auto* self = static_cast<ColourEraseWatch*>(user);
        VTermValue background{};
        vterm_state_get_penattr(self->state_, VTERM_ATTR_BACKGROUND, &background);
        self->mark(rect, !VTERM_COLOR_IS_DEFAULT_BG(&background.color));
        return 1;
    }
    static constexpr VTermStateCallbacks CALLBACKS = [] {
        VTermStateCallbacks callbacks{};
        callbacks.putglyph = &ColourEraseWatch::putglyph;
        callbacks.moverect = &ColourEraseWatch::moverect;
        callbacks.erase = &ColourEraseWatch::erase;
        return callbacks;
    }();

    VTerm* vt_;
    VTermState* state_;
    Marks erased_in_colour_{};
};

// Both checks of one side's bytes: that libvterm shows every frame, and,
// where the terminal erases with its default background, that nothing is
// erased with a colour set (libvterm would show such an erase as right).
void check_on_emulator(const std::string& who, const std::vector<RecordedFrame>& frames, const RenderedRun& run,
                       std::string_view setup, bool erases_with_colour) {
    Emulator emulator;
    emulator.feed(setup);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        emulator.feed(run.frames[i]);
        const std::string difference = emulator.differs_from(frames[i]);
        if (!difference.empty())
            throw std::runtime_error(who + "'s bytes do not show frame " + std::to_string(i + 1) + ": " + difference);
    }
    if (erases_with_colour) return;
    ColourEraseWatch watch;
    for (std::size_t i = 0; i <= frames.size(); ++i) {
        // The set-up first, then each frame.
        const std::string fault = watch.feed(i == 0 ? setup : std::string_view(run.frames[i - 1]));
        if (fault.empty()) continue;
        std::string what = who;
        what += i == 0 ? "'s set-up " : "'s frame " + std::to_string(i) + " ";
        what += fault;
        what += ", which this terminal does not do";
        throw std::runtime_error(what);
    }
}

RenderedRun render_tax90(const std::vector<RecordedFrame>& frames, const TermCase& kase) {
    RenderedRun run;
    tax90::Renderer renderer;
    renderer.set_background_erase(tax90::erases_with_background(kase.term));
    for (const RecordedFrame& frame : frames) run.frames.push_back(renderer.render(frame.screen, frame.cursor_visible));
    check_on_emulator(std::string("tax90 ") + kase.term, frames, run, {}, kase.erases_with_colour);
    return run;
}

// A FILE* over an in-memory file with a real descriptor: ncurses writes its
// buffer with write(2) on the descriptor, so a stream without one (a
// cookie or memstream) would not see it.
class MemoryFile {
public:
    MemoryFile() {
        fd_ = ::memfd_create("ncurses-output", MFD_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
        file_ = ::fdopen(fd_, "w");
        if (file_ == nullptr) {
            ::close(fd_);
            throw std::runtime_error(std::string("fdopen: ") + std::strerror(errno));
        }
    }
    ~MemoryFile() { std::fclose(file_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    FILE* file() const { return file_; }
    // Everything written since the last take.
    std::string take() {
        std::fflush(file_);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw std::runtime_error(std::string("fstat: ") + std::strerror(errno));
        const auto size = static_cast<std::size_t>(st.st_size);
        std::string bytes(size - taken_, '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(taken_ + got));
            if (n <= 0) throw std::runtime_error("cannot read back ncurses's output");
            got += static_cast<std::size_t>(n);
        }
        taken_ = size;
        return bytes;
    }

private:
    int fd_ = -1;
    FILE* file_ = nullptr;
    std::size_t taken_ = 0;
};

// Thrown when ncurses has no terminfo entry for a TERM.
struct NoTerminfo : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a program found on PATH with its standard output to a file (or
// /dev/null) and its standard error to /dev/null; true when it exits 0.
bool run_quietly(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A terminfo directory of the bench's own holding one entry: the system's
// entry for a TERM (infocmp -x) with bce and, unless it has one, the ECMA-48
// ech added, compiled by tic -x. Removed with the object.
class TerminfoWithErases {
public:
    explicit TerminfoWithErases(const char* term) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tax90-bench-terminfo-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        dir_ = pattern;
        const std::string source = dir_ + "/" + term + ".src";
        if (!run_quietly({"infocmp", "-x", term}, source))
            throw NoTerminfo(std::string("infocmp -x ") + term +
                             " failed: no terminfo entry or no infocmp (Debian: ncurses-bin)");
        std::string text;
        {
            std::ifstream in(source);
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        // The entry's first line that is not a comment names it; the
        // capability goes on a line of its own after it.
        std::size_t at = 0;
        while (at < text.size() && text[at] == '#') {
            const std::size_t end = text.find('\n', at);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        const std::size_t names_end = text.find('\n', at);
        if (names_end == std::string::npos) throw std::runtime_error(std::string("infocmp -x ") + term + " printed no entry");
        const bool has_ech = text.find("\tech=") != std::string::npos || text.find(" ech=") != std::string::npos;
        text.insert(names_end + 1, has_ech ? "\tbce,\n" : "\tbce, ech=\\E[%p1%dX,\n");
        std::ofstream(source, std::ios::trunc) << text;
        if (!run_quietly({"tic", "-x", "-o", dir_, source}, "/dev/null"))
            throw std::runtime_error(std::string("tic -x -o ") + dir_ + " " + source + " failed");
    }
    ~TerminfoWithErases() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TerminfoWithErases(const TerminfoWithErases&) = delete;
    TerminfoWithErases& operator=(const TerminfoWithErases&) = delete;

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// TERMINFO set to a directory (or left as it is, for an empty one) while
// it lives, and put back as it was.
class TerminfoOverride {
public:
    explicit TerminfoOverride(const std::string& dir) : active_(!dir.empty()) {
        if (!active_) return;
        if (const char* was = std::getenv("TERMINFO"); was != nullptr) saved_ = was;
        ::setenv("TERMINFO", dir.c_str(), 1);
    }
    ~TerminfoOverride() {
        if (!active_) return;
        if (saved_)
            ::setenv("TERMINFO", saved_->c_str(), 1);
        else
            ::unsetenv("TERMINFO");
    }
    TerminfoOverride(const TerminfoOverride&) = delete;
    TerminfoOverride& operator=(const TerminfoOverride&) = delete;

private:
    bool active_;
    std::optional<std::string> saved_;
};

// The gap limits tried for ncurses on each TERM (see choose_colours); the
// one that gives it the fewest bytes over both passes is kept.
constexpr std::array<int, 8> GAP_LIMITS = {0, 2, 4, 8, 12, 16, 32, 80};

// What ncurses takes the terminal to show at a cell (its curscr): the
// glyph and the colour of one of the pairs made here; nothing for a cell
// in a pair not made here (the terminal's default colours after its clear).
struct ShownCell {
    bool known = false;
    char32_t glyph = 0;
    tax90::Colour colour{};
};

ShownCell shown_by_ncurses(int row, int column, const std::vector<tax90::Colour>& colour_of_pair) {
    cchar_t shown{};
    std::array<wchar_t, CCHARW_MAX + 1> text{};
    attr_t attrs = 0;
    short pair = 0;
    if (mvwin_wch(curscr, row - 1, column - 1, &shown) != OK || getcchar(&shown, text.data(), &attrs, &pair, nullptr) != OK)
        return {};
    if (pair <= 0 || static_cast<std::size_t>(pair) >= colour_of_pair.size() || (attrs & ~(A_BLINK | A_COLOR)) != 0) return {};
    ShownCell cell{true, static_cast<char32_t>(text[0]), colour_of_pair[static_cast<std::size_t>(pair)]};
    cell.colour.blink = (attrs & A_BLINK) != 0;
    return cell;
}

// The colours ncurses is given for one row of a frame, with the freedom
// tax90's renderer takes on blanks (whose foreground and blink show
// nothing). A blank that ncurses takes to show a blank of the same
// background keeps the foreground and blink it has there, so it is no
// change; a blank that must be written takes the pen (the colour of the
// changed cell before it, which ncurses has just set). A kept blank right
// after a change, with the next change at most gap_limit cells on, is given
// the pen too: ncurses may then write through the gap without a colour
// change rather than move over it.
std::array<tax90::Colour, SCREEN_COLUMNS> choose_colours(const RecordedFrame& frame, int row, int gap_limit,
                                                         const std::vector<tax90::Colour>& colour_of_pair, tax90::Colour& pen) {
    std::array<tax90::Colour, SCREEN_COLUMNS> chosen{};
    std::array<bool, SCREEN_COLUMNS> kept{};
    std::array<bool, SCREEN_COLUMNS> changed{};
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        const auto i = static_cast<std::size_t>(column - 1);
        const Cell& cell = frame.screen.cell(row, column);
        const ShownCell shown = shown_by_ncurses(row, column, colour_of_pair);
        const bool same_glyph = shown.known && shown.glyph == glyph(cell.code);
        chosen[i] = cell.colour;
        if (is_blank(cell.code)) {
            kept[i] = same_glyph && shown.colour.background == cell.colour.background;
            if (kept[i]) {
                chosen[i].foreground = shown.colour.foreground;
                chosen[i].blink = shown.colour.blink;
            }
            changed[i] = !kept[i];
        } else {
            changed[i] = !(same_glyph && shown.colour == cell.colour);
        }
    }
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        const auto i = static_cast<std::size_t>(column - 1);
        const bool after_change = column > 1 && changed[i - 1];
        if (is_blank(frame.screen.cell(row, column).code) && after_change) {
            bool take_pen = !kept[i];
            if (kept[i]) {
                std::size_t next = i;
                while (next < changed.size() && !changed[next]) ++next;
                take_pen = next < changed.size() && next - i <= static_cast<std::size_t>(gap_limit);
            }
            if (take_pen) {
                chosen[i].foreground = pen.foreground;
                chosen[i].blink = pen.blink;
                changed[i] = true;
            }
        }
        if (changed[i]) pen = chosen[i];
    }
    return chosen;
}

// ncurses as a full-screen program would use it on a raw terminal: every
// cell of each frame put in its colour pair (blink as A_BLINK), blanks as
// choose_colours gives them, the cursor shown and placed in line entry,
// hidden and left alone otherwise, then one doupdate. setup gets the bytes
// of its first update, made before any frame.
// terminfo_dir, when not empty, is where ncurses finds the TERM's entry.
RenderedRun render_ncurses(const std::vector<RecordedFrame>& frames, const TermCase& kase, const std::string& terminfo_dir,
                           int gap_limit, std::string& setup) {
    const char* term = kase.term;
    // No window size can be asked of a memory file: the terminal's size
    // comes from the environment.
    ::setenv("LINES", std::to_string(SCREEN_ROWS).c_str(), 1);
    ::setenv("COLUMNS", std::to_string(SCREEN_COLUMNS).c_str(), 1);
    MemoryFile out;
    FILE* in = std::fopen("/dev/null", "r");
    if (in == nullptr) throw std::runtime_error("cannot open /dev/null");
    SCREEN* screen = nullptr;
    {
        const TerminfoOverride terminfo(terminfo_dir);
        screen = newterm(term, out.file(), in);
    }
    if (screen == nullptr) {
        std::fclose(in);
        throw NoTerminfo(std::string("newterm(\"") + term +
                         "\") failed: no terminfo entry (Debian: ncurses-base or ncurses-term)");
    }
    RenderedRun run;
    try {
        // The entry read must say what the terminal does: bce exactly where
        // it erases with the colour (for tmux, the private entry was read).
        run.bce = tigetflag("bce") == 1;
        const char* ech = tigetstr("ech");
        // Not a string capability: (char*)-1.
        run.ech = ech != nullptr && reinterpret_cast<std::intptr_t>(ech) != -1;
        if (run.bce != kase.erases_with_colour || (kase.own_entry && !run.ech))
            throw std::runtime_error(std::string("ncurses's entry for ") + term + (run.bce ? " says" : " does not say") + " bce" +
                                     (run.ech ? ", has ech" : ", has no ech") +
                                     (terminfo_dir.empty() ? "" : " (read from " + terminfo_dir + ")"));
        if (LINES != SCREEN_ROWS || COLS != SCREEN_COLUMNS)
            throw std::runtime_error("ncurses took the screen as " + std::to_string(LINES) + "x" + std::to_string(COLS));
        raw();
        noecho();
        nonl();
        // /dev/null always reads as ready: with the typeahead check on,
        // ncurses would cut every update short.
        typeahead(-1);
        if (start_color() != OK || COLORS < 16) throw std::runtime_error("ncurses has fewer than 16 colours");
        if (use_default_colors() != OK) throw std::runtime_error("use_default_colors failed");
        std::array<short, 16 * 8> pair_of{};
        std::vector<tax90::Colour> colour_of_pair(1);  // pair 0: the terminal's default colours
        // ncurses sends its initialisation strings (alternate screen,
        // scroll region, modes) and a clear with its first update: that
        // update is made here, before any frame, and counted as set-up.
        wnoutrefresh(stdscr);
        doupdate();
        setup = out.take();
        for (const RecordedFrame& frame : frames) {
            tax90::Colour pen{7, 0, false};
            for (int row = 1; row <= SCREEN_ROWS; ++row) {
                const std::array<tax90::Colour, SCREEN_COLUMNS> colours =
                    choose_colours(frame, row, gap_limit, colour_of_pair, pen);
                for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                    const Cell& cell = frame.screen.cell(row, column);
                    const tax90::Colour& colour = colours[static_cast<std::size_t>(column - 1)];
                    short& pair = pair_of[static_cast<std::size_t>(colour.foreground * 8 + colour.background)];
                    if (pair == 0) {
                        pair = static_cast<short>(colour_of_pair.size());
                        colour_of_pair.push_back(colour);
                        init_pair(pair, ANSI_OF_PC[colour.foreground], ANSI_OF_PC[colour.background]);
                    }
                    const wchar_t text[2] = {static_cast<wchar_t>(glyph(cell.code)), L'\0'};
                    cchar_t wide{};
                    setcchar(&wide, text, colour.blink ? A_BLINK : A_NORMAL, pair, nullptr);
                    // The bottom right cell answers ERR (no room to advance)
                    // but is stored all the same.
                    mvwadd_wch(stdscr, row - 1, column - 1, &wide);
                }
            }
            if (frame.cursor_visible) {
                curs_set(1);
                leaveok(stdscr, FALSE);
                wmove(stdscr, frame.screen.row() - 1, frame.screen.column() - 1);
            } else {
                curs_set(0);
                leaveok(stdscr, TRUE);
            }
            wnoutrefresh(stdscr);
            doupdate();
            run.frames.push_back(out.take());
        }
        endwin();
        run.teardown = out.take().size();
    } catch (...) {
        endwin();
        delscreen(screen);
        std::fclose(in);
        throw;
    }
    delscreen(screen);
    std::fclose(in);
    run.setup = setup.size();
    check_on_emulator(std::string("ncurses ") + term, frames, run, setup, kase.erases_with_colour);
    return run;
}

// Where the bytes go: glyphs of cells written, cursor moves, colour
// (SGR), cursor show and hide, erasing, and the rest (modes, repeats,
// inserts). Runs of one glyph written back to back are counted too: the
// blanks an erase could stand for, the other glyphs a repeat could.
struct Breakdown {
    std::size_t glyph_bytes = 0;
    std::size_t glyphs = 0;
    std::size_t moves = 0;
    std::size_t move_bytes = 0;
    std::size_t sgrs = 0;
    std::size_t sgr_bytes = 0;
    std::size_t cursor_bytes = 0;
    std::size_t erase_bytes = 0;
    std::size_t other_bytes = 0;
    std::size_t space_bytes = 0;      // every space written
    std::size_t long_space_runs = 0;  // runs of LONG_RUN spaces or more
    std::size_t long_space_run_bytes = 0;
    std::size_t repeated_runs = 0;  // runs of LONG_RUN of one other glyph or more
    std::size_t repeated_run_bytes = 0;

    static constexpr std::size_t LONG_RUN = 8;

    void add(std::string_view b) {
        std::size_t i = 0;
        while (i < b.size()) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (c == 0x1b && i + 1 < b.size() && b[i + 1] == '[') {
                end_run();
                std::size_t j = i + 2;
                while (j < b.size() && (static_cast<unsigned char>(b[j]) < 0x40 || static_cast<unsigned char>(b[j]) > 0x7e)) ++j;
                const std::size_t length = (j < b.size() ? j + 1 : j) - i;
                const std::string_view seq = b.substr(i, length);
                const char final = j < b.size() ? b[j] : '\0';
                if (final == 'm') {
                    ++sgrs;
                    sgr_bytes += length;
                } else if (std::string_view("HABCDGdf").find(final) != std::string_view::npos) {
                    ++moves;
                    move_bytes += length;
                } else if (seq.find("?25") != std::string_view::npos) {
                    cursor_bytes += length;
                } else if (final == 'J' || final == 'K' || final == 'X') {
                    erase_bytes += length;
                } else {
                    other_bytes += length;
                }
                i += length;
            } else if (c == 0x1b) {
                end_run();
                // ESC and one more byte, or ESC ( B and the like.
                std::size_t length = i + 1 < b.size() ? 2 : 1;
                if (length == 2 && (b[i + 1] == '(' || b[i + 1] == ')') && i + 2 < b.size()) length = 3;
                other_bytes += length;
                i += length;
            } else if (c == '\r' || c == '\n' || c == '\b' || c == '\t') {
                end_run();
                ++moves;
                ++move_bytes;
                ++i;
            } else if (c < 0x20 || c == 0x7f) {
                end_run();
                ++other_bytes;
                ++i;
            } else {
                // One glyph: a UTF-8 lead byte and its continuation bytes.
                std::size_t j = i + 1;
                while (j < b.size() && (static_cast<unsigned char>(b[j]) & 0xC0) == 0x80) ++j;
                const std::string_view g = b.substr(i, j - i);
                if (g != run_glyph_) end_run();
                run_glyph_ = g;
                ++run_length_;
                ++glyphs;
                glyph_bytes += g.size();
                if (g == " ") ++space_bytes;
                i = j;
            }
        }
        end_run();
    }

private:
    void end_run() {
        if (run_length_ >= LONG_RUN) {
            if (run_glyph_ == " ") {
                ++long_space_runs;
                long_space_run_bytes += run_length_;
            } else {
                ++repeated_runs;
                repeated_run_bytes += run_length_ * run_glyph_.size();
            }
        }
        run_glyph_ = {};
        run_length_ = 0;
    }

    std::string_view run_glyph_;
    std::size_t run_length_ = 0;
};

struct Pass {
    const char* name;
    std::vector<RecordedFrame> frames;
    std::size_t program_bytes;
    std::vector<std::size_t> floors;  // floor_bytes of the frames
    std::size_t floor_total() const {
        std::size_t n = 0;
        for (const std::size_t f : floors) n += f;
        return n;
    }
};

// Both renderers' bytes for both passes on one TERM.
struct TermRun {
    const TermCase* kase = nullptr;
    const char* term = nullptr;
    std::string terminfo_note;  // where ncurses's entry came from, when not the system's
    std::string missing;        // why ncurses could not run for it; empty when it ran
    std::vector<RenderedRun> tax90;
    std::vector<RenderedRun> curses;
    std::string setup;
    int gap_limit = 0;                                       // the one kept for ncurses
    std::vector<std::pair<int, std::size_t>> curses_by_gap;  // ncurses's total for each tried
    std::size_t tax90_total = 0;
    std::size_t curses_total = 0;
    double ratio = 0;
    std::size_t echoes = 0;
    std::size_t tax90_echo_min = SIZE_MAX, tax90_echo_max = 0, curses_echo_min = SIZE_MAX, curses_echo_max = 0;
};

// The frames where one character typed into a field is echoed: the cursor
// shown in both, the character written under the cursor and nothing else
// changed, the cursor one column on.
bool is_echo(const RecordedFrame& before, const RecordedFrame& after) {
    if (!before.cursor_visible || !after.cursor_visible) return false;
    if (before.answered_by < 33 || before.answered_by > 126) return false;
    const int row = before.screen.row();
    const int column = before.screen.column();
    if (after.screen.row() != row || after.screen.column() != column + 1) return false;
    if (after.screen.cell(row, column).code != before.answered_by) return false;
    int changed = 0;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
        for (int c = 1; c <= SCREEN_COLUMNS; ++c) changed += before.screen.cell(r, c) == after.screen.cell(r, c) ? 0 : 1;
    return changed == 1;
}

void print_breakdown(const char* who, const Breakdown& b, std::size_t total) {
    std::printf(
        "  %-8s %6zu bytes: glyphs %zu bytes (%zu cells), moves %zu bytes (%zu), colour %zu bytes (%zu SGR),\n"
        "           cursor show/hide %zu, erase %zu, other %zu\n"
        "           spaces written %zu bytes, %zu of them in %zu runs of %zu or more;\n"
        "           other glyphs in %zu runs of %zu or more of one glyph: %zu bytes\n",
        who, total, b.glyph_bytes, b.glyphs, b.move_bytes, b.moves, b.sgr_bytes, b.sgrs, b.cursor_bytes, b.erase_bytes,
        b.other_bytes, b.space_bytes, b.long_space_run_bytes, b.long_space_runs, Breakdown::LONG_RUN, b.repeated_runs,
        Breakdown::LONG_RUN, b.repeated_run_bytes);
}

}  // namespace

int main() {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "output_vs_ncurses: the C.UTF-8 locale is missing\n");
        return 2;
    }
    try {
        std::vector<Pass> passes;
        for (const auto& [name, keys] : {std::pair{"regular", REGULAR_KEYS}, std::pair{"amended", AMENDED_KEYS}}) {
            tax90::bench::RecordedRun recorded = tax90::bench::record_run(keys);
            std::vector<std::size_t> floors = floor_bytes(recorded.frames);
            passes.push_back(Pass{name, std::move(recorded.frames), recorded.program_bytes, std::move(floors)});
        }
        std::size_t frame_count = 0;
        std::size_t floor_total = 0;
        for (const Pass& pass : passes) {
            frame_count += pass.frames.size();
            floor_total += pass.floor_total();
        }

        std::vector<TermRun> runs;
        for (const TermCase& kase : TERMS) {
            TermRun run;
            run.kase = &kase;
            run.term = kase.term;
            try {
                for (const Pass& pass : passes) run.tax90.push_back(render_tax90(pass.frames, kase));
                std::optional<TerminfoWithErases> own_entry;
                if (kase.own_entry) {
                    own_entry.emplace(kase.term);
                    run.terminfo_note =
                        "the system's entry with bce and ech added (infocmp -x, tic -x -o " + own_entry->dir() + ")";
                }
                const std::string terminfo_dir = own_entry ? own_entry->dir() : std::string();
                std::size_t best = SIZE_MAX;
                for (const int gap_limit : GAP_LIMITS) {
                    std::vector<RenderedRun> curses;
                    std::size_t total = 0;
                    for (const Pass& pass : passes) {
                        curses.push_back(render_ncurses(pass.frames, kase, terminfo_dir, gap_limit, run.setup));
                        total += curses.back().total();
                    }
                    run.curses_by_gap.emplace_back(gap_limit, total);
                    if (total < best) {
                        best = total;
                        run.curses = std::move(curses);
                        run.gap_limit = gap_limit;
                    }
                }
            } catch (const NoTerminfo& e) {
                run.missing = e.what();
            }
            runs.push_back(std::move(run));
        }

        std::printf("output_vs_ncurses: bytes per frame, tax90 / ncurses, for each TERM\n");
        std::printf("  %-8s %5s  %-11s %-6s", "pass", "frame", "answered by", "cursor");
        for (const TermRun& run : runs) std::printf(" %15.15s", run.term);
        std::printf(" %6s\n", "floor");
        for (std::size_t p = 0; p < passes.size(); ++p) {
            const Pass& pass = passes[p];
            for (std::size_t i = 0; i < pass.frames.size(); ++i) {
                std::printf("  %-8s %5zu  %-11s %-6s", pass.name, i + 1,
                            tax90::bench::key_name(pass.frames[i].answered_by).c_str(),
                            pass.frames[i].cursor_visible ? "shown" : "hidden");
                for (const TermRun& run : runs) {
                    if (run.missing.empty())
                        std::printf("     %5zu %5zu", run.tax90[p].frames[i].size(), run.curses[p].frames[i].size());
                    else
                        std::printf(" %15s", "n/a");
                }
                std::printf(" %6zu\n", pass.floors[i]);
            }
        }
        std::printf("\n");
        // The program itself renders as on an xterm: its own bytes must be
        // the renderer's over the same frames.
        for (std::size_t p = 0; p < passes.size(); ++p) {
            const std::size_t rendered = runs[0].tax90.empty() ? 0 : runs[0].tax90[p].total();
            std::printf("  %s pass: the program's own output %zu bytes, the frames re-rendered for %s %zu (%s)\n", passes[p].name,
                        passes[p].program_bytes, runs[0].term, rendered,
                        passes[p].program_bytes == rendered ? "same" : "DIFFERENT");
        }

        bool all_ok = true;
        bool all_ran = true;
        for (TermRun& run : runs) {
            const TermCase& kase = *run.kase;
            std::printf("\n  TERM=%s: the terminal erases with %s; %s\n", run.term,
                        kase.erases_with_colour ? "the current background" : "its default background, not the colour",
                        tax90::erases_with_background(run.term) ? "tax90 erases with the background"
                                                                : "tax90 never erases with a colour");
            if (!run.missing.empty()) {
                std::printf("    not run: %s\n", run.missing.c_str());
                all_ran = false;
                continue;
            }
            Breakdown tax90_bytes;
            Breakdown curses_bytes;
            for (std::size_t p = 0; p < passes.size(); ++p) {
                for (const std::string& f : run.tax90[p].frames) tax90_bytes.add(f);
                for (const std::string& f : run.curses[p].frames) curses_bytes.add(f);
                run.tax90_total += run.tax90[p].total();
                run.curses_total += run.curses[p].total();
                for (std::size_t i = 1; i < passes[p].frames.size(); ++i) {
                    if (!is_echo(passes[p].frames[i - 1], passes[p].frames[i])) continue;
                    ++run.echoes;
                    run.tax90_echo_min = std::min(run.tax90_echo_min, run.tax90[p].frames[i].size());
                    run.tax90_echo_max = std::max(run.tax90_echo_max, run.tax90[p].frames[i].size());
                    run.curses_echo_min = std::min(run.curses_echo_min, run.curses[p].frames[i].size());
                    run.curses_echo_max = std::max(run.curses_echo_max, run.curses[p].frames[i].size());
                }
            }
            std::printf("    ncurses set-up (initialisation and first clear, not counted) %zu bytes: %s\n", run.setup.size(),
                        printable(run.setup).c_str());
            std::printf("    ncurses endwin (not counted) %zu bytes\n", run.curses[0].teardown);
            std::printf("    ncurses's entry: bce %s, ech %s%s%s\n", run.curses[0].bce ? "yes" : "no",
                        run.curses[0].ech ? "yes" : "no", run.terminfo_note.empty() ? "" : ", from ", run.terminfo_note.c_str());
            if (!kase.erases_with_colour)
                std::printf(
                    "    checked on a terminal that erases with its default background: neither side erases"
                    " with a colour set\n");
            std::printf("    ncurses totals by gap limit:");
            for (const auto& [gap_limit, total] : run.curses_by_gap) std::printf(" %d: %zu", gap_limit, total);
            std::printf("; kept %d\n", run.gap_limit);
            print_breakdown("tax90", tax90_bytes, run.tax90_total);
            print_breakdown("ncurses", curses_bytes, run.curses_total);
            run.ratio = static_cast<double>(run.tax90_total) / static_cast<double>(run.curses_total);
            const auto allowed = static_cast<std::size_t>(kase.ratio_target * static_cast<double>(run.curses_total));
            const bool total_ok = run.ratio <= kase.ratio_target;
            std::printf(
                "    total over %zu frames: tax90 %zu bytes, ncurses %zu bytes, ratio %.3f; target <= %.2f (%zu bytes): %s\n",
                frame_count, run.tax90_total, run.curses_total, run.ratio, kase.ratio_target, allowed,
                total_ok ? "PASS" : "FAIL");
            // Where nothing may be erased with a colour, no frame can be sent
            // in fewer bytes than its floor: a frame below it means the floor
            // is counted wrong.
            if (!kase.erases_with_colour) {
                for (std::size_t p = 0; p < passes.size(); ++p) {
                    for (std::size_t i = 0; i < passes[p].frames.size(); ++i) {
                        for (const auto& [who, bytes] : {std::pair{"tax90", run.tax90[p].frames[i].size()},
                                                         std::pair{"ncurses", run.curses[p].frames[i].size()}})
                            if (bytes < passes[p].floors[i])
                                throw std::runtime_error(std::string(who) + " sends " + passes[p].name + " frame " +
                                                         std::to_string(i + 1) + " in " + std::to_string(bytes) +
                                                         " bytes, below its floor of " + std::to_string(passes[p].floors[i]));
                    }
                }
            }
            if (!kase.erases_with_colour)
                std::printf(
                    "    floor (every changed cell's glyph, a blank as one space, nothing else) %zu bytes:"
                    " tax90 %.3f of it (%zu over), ncurses %.3f (%zu over)\n",
                    floor_total, static_cast<double>(run.tax90_total) / static_cast<double>(floor_total),
                    run.tax90_total - floor_total, static_cast<double>(run.curses_total) / static_cast<double>(floor_total),
                    run.curses_total - floor_total);
            if (run.echoes == 0) throw std::runtime_error("no frame echoes one typed character");
            const bool echo_ok = run.tax90_echo_max <= ECHO_TARGET;
            std::printf("    all %zu echoes: tax90 %zu-%zu bytes, ncurses %zu-%zu bytes; target <= %zu: %s\n", run.echoes,
                        run.tax90_echo_min, run.tax90_echo_max, run.curses_echo_min, run.curses_echo_max, ECHO_TARGET,
                        echo_ok ? "PASS" : "FAIL");
            all_ok = all_ok && total_ok && echo_ok;
        }

        // The first echo of the regular pass, byte by byte.
        for (std::size_t i = 1; i < passes[0].frames.size(); ++i) {
            if (!is_echo(passes[0].frames[i - 1], passes[0].frames[i])) continue;
            const RecordedFrame& typed = passes[0].frames[i - 1];
            std::printf("\n  echo of %s at row %d column %d (regular pass, frame %zu):\n",
                        tax90::bench::key_name(typed.answered_by).c_str(), typed.screen.row(), typed.screen.column(), i + 1);
            for (const TermRun& run : runs) {
                if (!run.missing.empty()) continue;
                std::printf("    %-22s tax90   %2zu bytes: %s\n", run.term, run.tax90[0].frames[i].size(),
                            printable(run.tax90[0].frames[i]).c_str());
                std::printf("    %-22s ncurses %2zu bytes: %s\n", "", run.curses[0].frames[i].size(),
                            printable(run.curses[0].frames[i]).c_str());
            }
            break;
        }

        std::printf("\n  summary, %zu frames of one regular and one amended pass:\n", frame_count);
        std::printf("    %-22s %7s %8s %7s %7s  %s\n", "TERM", "tax90", "ncurses", "ratio", "target", "echo tax90 / ncurses");
        for (const TermRun& run : runs) {
            if (!run.missing.empty()) {
                std::printf("    %-22s not run (no terminfo entry)\n", run.term);
                continue;
            }
            std::printf("    %-22s %7zu %8zu %7.3f %7.2f  %zu-%zu / %zu-%zu bytes\n", run.term, run.tax90_total, run.curses_total,
                        run.ratio, run.kase->ratio_target, run.tax90_echo_min, run.tax90_echo_max, run.curses_echo_min,
                        run.curses_echo_max);
        }
        std::printf("    %-22s %7zu  (every changed cell's glyph, a blank as one space, nothing else)\n", "floor", floor_total);
        if (!all_ran) return 2;
        return all_ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "output_vs_ncurses: %s\n", e.what());
        return 2;
    }
}
