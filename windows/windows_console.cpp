// Frames as runs of changed cells, keys from input records, and the notice
// of a window too small, over any ConsoleHost.
#include "windows/windows_console.hpp"

#include <algorithm>
#include <string>

#include "console/code_page.hpp"
#include "console/terminal_ends.hpp"

namespace tax90 {
namespace {

constexpr KeyCode CTRL_C = 3;
constexpr std::uint16_t NOTICE_ATTRIBUTES = 7;  // light grey on black

}  // namespace

ConsoleCell console_cell(const Cell& cell) {
    return {static_cast<char16_t>(CP437_UNICODE[cell.code]),
            static_cast<std::uint16_t>(cell.colour.foreground | (cell.colour.background << 4))};
}

WindowsConsole::WindowsConsole(ConsoleHost& host) : host_(host) { check_window(); }

void WindowsConsole::check_window() {
    const ConsoleWindow now = host_.window();
    const bool resized = now.columns != window_.columns || now.rows != window_.rows;
    window_ = now;
    if (resized) {
        origin_row_ = now.top;
        origin_column_ = now.left;
    }
    const bool was_small = too_small_;
    too_small_ = now.columns < SCREEN_COLUMNS || now.rows < SCREEN_ROWS;
    if (too_small_) {
        if (resized || !was_small) show_notice();
        return;
    }
    if (resized || was_small) {
        host_.place_end(origin_row_ + SCREEN_ROWS, origin_column_);
        // Whatever stood there is gone or moved: every cell again.
        shown_known_ = false;
        cursor_visible_.reset();
        if (repaint_) repaint_();
    }
}

void WindowsConsole::show_notice() {
    // Words a user can act on: what is needed, what is there, and the way
    // out. The lines are short, so that a narrow window still shows them.
    const std::string lines[] = {
        "tax90 needs at least " + std::to_string(SCREEN_COLUMNS) + " columns by " + std::to_string(SCREEN_ROWS) + " rows;",
        "this window has " + std::to_string(window_.columns) + " columns by " + std::to_string(window_.rows) + " rows.",
        "",
        "Make the window larger and tax90 goes on",
        "where it was; keys typed meanwhile wait.",
        "",
        "Ctrl+C leaves tax90.",
    };
    std::vector<ConsoleCell> row(static_cast<std::size_t>(std::max(window_.columns, 0)));
    for (int r = 0; r < window_.rows; ++r) {
        std::fill(row.begin(), row.end(), ConsoleCell{u' ', NOTICE_ATTRIBUTES});
        if (static_cast<std::size_t>(r) < std::size(lines)) {
            const std::string& line = lines[r];
            for (std::size_t c = 0; c < line.size() && c < row.size(); ++c)
                row[c].character = static_cast<char16_t>(static_cast<unsigned char>(line[c]));
        }
        host_.write_cells(window_.top + r, window_.left, row);
    }
    // Ctrl+C leaves with the notice left in place and the cursor under its
    // lines.
    host_.place_end(window_.top + std::min(window_.rows, static_cast<int>(std::size(lines))), window_.left);
    // The screen is gone from the window: paint all of it when it is back.
    shown_known_ = false;
}

void WindowsConsole::blank_around_screen() {
    const ConsoleCell blank{u' ', host_.default_attributes()};
    if (window_.columns > SCREEN_COLUMNS) {
        const std::vector<ConsoleCell> right(static_cast<std::size_t>(window_.columns - SCREEN_COLUMNS), blank);
        for (int r = 0; r < SCREEN_ROWS; ++r) host_.write_cells(origin_row_ + r, origin_column_ + SCREEN_COLUMNS, right);
    }
    const std::vector<ConsoleCell> under(static_cast<std::size_t>(window_.columns), blank);
    for (int r = SCREEN_ROWS; r < window_.rows; ++r) host_.write_cells(origin_row_ + r, origin_column_, under);
}

void WindowsConsole::take_input(bool wait) {
    records_.clear();
    host_.read_input(records_, wait);
    const std::size_t before = keys_.size();
    for (const ConsoleInput& record : records_) {
        if (record.kind != ConsoleInput::Kind::key) continue;
        const std::optional<KeyCode> key = key_from_event(record.key);
        if (!key) continue;
        for (int i = 0; i < std::max<int>(record.key.repeat_count, 1); ++i) keys_.push_back(*key);
    }
    // Size events and keys alike: the window as it is now decides whether
    // the keys are handed over.
    check_window();
    // The notice offers Ctrl+C as the way out, and the program ends with
    // the keys held until then unread. Everywhere else Ctrl+C is a key.
    if (too_small_ && std::find(keys_.begin() + static_cast<std::ptrdiff_t>(before), keys_.end(), CTRL_C) != keys_.end())
        throw LeftAtNotice{};
}

std::optional<KeyCode> WindowsConsole::next_key(bool wait) {
    for (;;) {
        if (!too_small_ && !keys_.empty()) {
            const KeyCode key = keys_.front();
            keys_.pop_front();
            return key;
        }
        take_input(wait);
        if (!wait && (too_small_ || keys_.empty())) return std::nullopt;
    }
}

void WindowsConsole::show(const Screen& screen, bool cursor_visible) {
    if (too_small_) return;
    if (!shown_known_) blank_around_screen();
    std::array<ConsoleCell, SCREEN_COLUMNS> cells{};
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        auto& shown = shown_[static_cast<std::size_t>(r)];
        const ScreenRow& row = screen.cells()[static_cast<std::size_t>(r)];
        int first = SCREEN_COLUMNS;
        int last = -1;
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            cells[static_cast<std::size_t>(c)] = console_cell(row[static_cast<std::size_t>(c)]);
            if (!shown_known_ || cells[static_cast<std::size_t>(c)] != shown[static_cast<std::size_t>(c)]) {
                first = std::min(first, c);
                last = c;
            }
        }
        if (last < 0) continue;
        const int run = last - first + 1;
        const auto count = static_cast<std::size_t>(run);
        host_.write_cells(origin_row_ + r, origin_column_ + first,
                          std::span(cells).subspan(static_cast<std::size_t>(first), count));
        std::copy_n(cells.begin() + first, count, shown.begin() + first);
    }
    shown_known_ = true;
    const int row = origin_row_ + screen.row() - 1;
    const int column = origin_column_ + screen.column() - 1;
    const bool moved = row != cursor_row_ || column != cursor_column_;
    if (cursor_visible_ != cursor_visible || (cursor_visible && moved)) {
        host_.set_cursor(row, column, cursor_visible);
        cursor_visible_ = cursor_visible;
        cursor_row_ = row;
        cursor_column_ = column;
    }
}

}  // namespace tax90
