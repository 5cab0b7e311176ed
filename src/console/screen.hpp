// The screen model: 25 rows of 80 code page 437 cells with colours, the
// cursor and the current colour, and the writing rules every output follows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tax90 {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
// Rows 1 to SCROLL_ROWS scroll; row 25 never does.
inline constexpr int SCROLL_ROWS = 24;

// The 16 colours of the PC text palette, by number. Foregrounds take all
// 16; backgrounds only the first 8.
inline constexpr int BLACK = 0;
inline constexpr int BLUE = 1;
inline constexpr int GREEN = 2;
inline constexpr int CYAN = 3;
inline constexpr int RED = 4;
inline constexpr int MAGENTA = 5;
inline constexpr int BROWN = 6;
inline constexpr int LIGHT_GREY = 7;
inline constexpr int DARK_GREY = 8;
inline constexpr int LIGHT_BLUE = 9;
inline constexpr int LIGHT_GREEN = 10;
inline constexpr int LIGHT_CYAN = 11;
inline constexpr int LIGHT_RED = 12;
inline constexpr int LIGHT_MAGENTA = 13;
inline constexpr int YELLOW = 14;
inline constexpr int WHITE = 15;

struct Colour {
    std::uint8_t foreground = 7;  // 0-15
    std::uint8_t background = 0;  // 0-7
    bool blink = false;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
    std::uint8_t code = ' ';  // code page 437
    Colour colour;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenRow = std::array<Cell, SCREEN_COLUMNS>;
using ScreenCells = std::array<ScreenRow, SCREEN_ROWS>;

class Screen {
public:
    // Moves the cursor to row 1-25, column 1-80; writes nothing. Outside
    // those ranges: FAULT_BAD_ARGUMENT.
    void locate(int row, int column);
    // Foreground 0-15, or 16-31 for colour foreground-16 blinking;
    // background 0-15, shown as background mod 8. Outside those ranges:
    // FAULT_BAD_ARGUMENT.
    void set_colour(int foreground, int background);
    // Every cell a space in the current colour; cursor to row 1, column 1.
    void clear_screen();
    // Writes the text (code page 437 codes) at the cursor. A text that does
    // not fit in the rest of the row starts with a line advance.
    void put_text(std::string_view text);
    // One line advance.
    void end_line();
    // Writes spaces up to column ((n-1) mod 80)+1 for n in 1-256, column 1
    // for any other n, starting a new row first when the cursor is beyond it.
    void tab_to(int n);
    // The writing step: stores one code in the current colour under the
    // cursor and moves on, with a line advance after column 80.
    void write_char(std::uint8_t code);
    // The line advance: column 1 of the next row; rows 1-24 scroll when it
    // leaves row 24, and from row 25 the cursor goes to row 24 after the
    // scroll.
    void line_advance();
    // Stores one code in the current colour under the cursor; the cursor
    // stays.
    void store_char(std::uint8_t code);
    // Steps the cursor one cell back, from column 1 to column 80 of the row
    // above (staying put at row 1, column 1).
    void cursor_back();

    int row() const { return row_; }
    int column() const { return column_; }
    Colour colour() const { return colour_; }
    // Cell at row 1-25, column 1-80.
    const Cell& cell(int row, int column) const {
        return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    const ScreenCells& cells() const { return cells_; }
    // The codes of one row as text (1-25), for tests and diagnostics.
    std::string row_text(int row) const;

private:
    void scroll();

    ScreenCells cells_{};
    int row_ = 1;
    int column_ = 1;
    Colour colour_{};
};

// count copies of code: count 0-32767, code 0-255, else FAULT_BAD_ARGUMENT.
std::string repeat_char(int count, int code);
// count copies of the first character of text, which must not be empty.
std::string repeat_char(int count, std::string_view text);

}  // namespace tax90
