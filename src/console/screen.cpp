// The screen model's writing step, line advance and scroll.
#include "console/screen.hpp"

#include <algorithm>

#include "console/fault.hpp"

namespace tax90 {

// Keeps a grid of coloured cells and a cursor that stays on a real cell. Text and tab output go
// through write_char, which stores the code and passes the end of a row to line_advance, which
// scrolls at the bottom. The current colour is read at each store and blank fill, so set_colour
// affects only later output.
void Screen::locate(int row, int column) {
    if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS) raise_fault(FAULT_BAD_ARGUMENT, LOCATION_LOCATE);
    row_ = row;
    column_ = column;
}

void Screen::set_colour(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        raise_fault(FAULT_BAD_ARGUMENT, LOCATION_SET_COLOUR);
    // Foreground 20 becomes colour 4 blinking; background 12 becomes 4.
    colour_.foreground = static_cast<std::uint8_t>(foreground % 16);
    colour_.blink = foreground >= 16;
    colour_.background = static_cast<std::uint8_t>(background % 8);
}

void Screen::clear_screen() {
    for (auto& line : cells_) line.fill(Cell{' ', colour_});
    row_ = 1;
    column_ = 1;
}

// At column 71, 10 characters fit and 11 advance first. Text longer than a row still wraps through
// write_char.
void Screen::put_text(std::string_view text) {
    if (text.empty()) return;
    // The fit test: a text of exactly 81 - column characters still fits.
    if (column_ - 1 + static_cast<int>(std::min<std::size_t>(text.size(), 1000)) > SCREEN_COLUMNS) line_advance();
    for (char c : text) write_char(static_cast<std::uint8_t>(c));
}

void Screen::end_line() { line_advance(); }

void Screen::tab_to(int n) {
    // For example, n = 100 gives column 20, and n = 0 gives column 1.
    const int target = (n >= 1 && n <= 256) ? ((n - 1) % SCREEN_COLUMNS) + 1 : 1;
    if (column_ > target) line_advance();
    while (column_ != target) write_char(' ');
}

void Screen::store_char(std::uint8_t code) {
    cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = Cell{code, colour_};
}

void Screen::write_char(std::uint8_t code) {
    store_char(code);
    // The wrap happens at once, so column_ never holds 81 and store_char's index stays in range.
    if (column_ == SCREEN_COLUMNS)
        line_advance();
    else
        ++column_;
}

void Screen::line_advance() {
    column_ = 1;
    if (row_ < SCROLL_ROWS) {
        ++row_;
        return;
    }
    // From row 24 the cursor stays on row 24; from row 25 it moves up to it.
    scroll();
    row_ = SCROLL_ROWS;
}

void Screen::cursor_back() {
    // After a write in column 80 of row 24, the scroll has carried that character to row 23, just
    // where this step lands.
    if (column_ > 1) {
        --column_;
    } else if (row_ > 1) {
        --row_;
        column_ = SCREEN_COLUMNS;
    }
}

void Screen::scroll() {
    // Moves rows 2-24 up by one; row 25 is outside the range.
    std::move(cells_.begin() + 1, cells_.begin() + SCROLL_ROWS, cells_.begin());
    cells_[SCROLL_ROWS - 1].fill(Cell{' ', colour_});
}

std::string Screen::row_text(int row) const {
    std::string text;
    for (const Cell& c : cells_[static_cast<std::size_t>(row - 1)]) text += static_cast<char>(c.code);
    return text;
}

std::string repeat_char(int count, int code) {
    if (count < 0 || count > 32767 || code < 0 || code > 255) raise_fault(FAULT_BAD_ARGUMENT, LOCATION_REPEAT_CHAR);
    return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

std::string repeat_char(int count, std::string_view text) {
    if (text.empty()) raise_fault(FAULT_BAD_ARGUMENT, LOCATION_REPEAT_CHAR);
    // Without the unsigned cast, codes above 127 could turn negative and fail the range check.
    return repeat_char(count, static_cast<unsigned char>(text.front()));
}

}  // namespace tax90
