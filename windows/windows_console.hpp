// The Windows console as the program's terminal: keys from the console's
// input events, frames drawn as cells, the window's size watched. The
// console itself is reached through a ConsoleHost, the Win32 calls in
// win32_console.cpp or a test's fake.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "console/screen.hpp"
#include "console/seams.hpp"
#include "windows/console_keys.hpp"

namespace tax90 {

// One cell as the console takes it (a CHAR_INFO): the character as UTF-16
// and the attribute, foreground | background << 4.
struct ConsoleCell {
    char16_t character = u' ';
    std::uint16_t attributes = 7;
    friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// A screen model's cell as the console shows it: the code page 437 glyph
// and the PC colour, which is the console's attribute already. The console
// has no blinking text: a blinking cell is shown steady.
ConsoleCell console_cell(const Cell& cell);

// The visible part of the console's screen buffer (srWindow), in buffer
// coordinates from 0, and the buffer's height.
struct ConsoleWindow {
    int left = 0;
    int top = 0;
    int columns = 0;
    int rows = 0;
    int buffer_rows = 0;
    friend bool operator==(const ConsoleWindow&, const ConsoleWindow&) = default;
};

// One input record as far as the program cares.
struct ConsoleInput {
    enum class Kind { key, window_size, other } kind = Kind::other;
    ConsoleKeyEvent key;  // with Kind::key
};

// The console calls WindowsConsole makes. Positions are buffer coordinates
// from 0.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    virtual ConsoleWindow window() = 0;
    // Appends the input records waiting; with wait true it first blocks,
    // without spinning, until there is one. Throws TerminalGone when the
    // console has gone away.
    virtual void read_input(std::vector<ConsoleInput>& records, bool wait) = 0;
    // Writes a run of cells into one row (one WriteConsoleOutputW).
    virtual void write_cells(int row, int column, std::span<const ConsoleCell> cells) = 0;
    // Moves the cursor and shows or hides it.
    virtual void set_cursor(int row, int column, bool visible) = 0;
    // Where the cursor goes when the program ends: column 0 of the first
    // row under what it shows (the screen, or the notice of a window too
    // small). row may lie past the buffer's last row.
    virtual void place_end(int row, int column) = 0;
    // The console's own text attribute as found at the start, the colours
    // cmd or PowerShell writes in: the blanks around the screen take it.
    virtual std::uint16_t default_attributes() = 0;
};

// The keys and the frames over a ConsoleHost. The screen is drawn at the
// visible window's top left; each frame writes only the rows that changed,
// one run from the first changed cell to the last. Whenever the whole
// screen is painted (the first frame, and after the window has changed) the
// rest of the window, right of the screen and under it, is blanked in the
// console's default attribute, so that nothing written there before stays
// beside the screen or under it. A window smaller than 80
// by 25 shows a notice instead and holds the keys (in order) until it is
// large enough, or until Ctrl+C, which throws LeftAtNotice; the window is
// looked at again after a size event and before each key is handed over,
// and any change of it paints the whole screen again through the repaint
// callback.
class WindowsConsole : public KeySource, public FrameOutput {
public:
    explicit WindowsConsole(ConsoleHost& host);

    std::optional<KeyCode> next_key(bool wait) override;
    // Draws what changed; while the window is too small nothing is drawn.
    void show(const Screen& screen, bool cursor_visible) override;
    void set_repaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }
    bool too_small() const { return too_small_; }

private:
    void check_window();
    void show_notice();
    void blank_around_screen();
    void take_input(bool wait);

    ConsoleHost& host_;
    ConsoleWindow window_{};
    // The buffer position of the screen's top left: the window's when the
    // program started or the window last changed size. A window only
    // scrolled (to look back at earlier output) leaves the screen where it is.
    int origin_row_ = 0;
    int origin_column_ = 0;
    bool too_small_ = false;
    std::function<void()> repaint_;
    std::deque<KeyCode> keys_;
    std::vector<ConsoleInput> records_;
    std::array<std::array<ConsoleCell, SCREEN_COLUMNS>, SCREEN_ROWS> shown_{};
    bool shown_known_ = false;
    int cursor_row_ = -1;
    int cursor_column_ = -1;
    std::optional<bool> cursor_visible_;
};

}  // namespace tax90
