// Brings the terminal up to date with the screen model: only the cells that
// changed since the last frame, cursor moves and colour changes chosen by
// their cost in bytes, code page 437 glyphs as UTF-8.
#pragma once

#include <string>

#include "console/screen.hpp"

namespace tax90 {

// The SGR parameters of each palette colour: foregrounds 0-15 and
// backgrounds 0-7 in PC order.
extern const std::array<int, 16> SGR_FOREGROUND;
extern const std::array<int, 8> SGR_BACKGROUND;

class Renderer {
public:
    // The bytes that turn what the terminal shows (the last frame rendered)
    // into `screen`, ending with the terminal's cursor shown at the model's
    // cursor when cursor_visible, hidden otherwise. Empty when nothing
    // changed. The screen is drawn at the terminal's top left.
    std::string render(const Screen& screen, bool cursor_visible);
    // Forgets what the terminal shows, so that the next frame clears the
    // terminal and paints every cell (at start, after a resize or resume).
    void invalidate();
    // Whether the terminal fills erased cells with the current background
    // colour. When it does, blanks may be sent as erases (of the screen, of a
    // row's end, of a run of cells) instead of spaces. Off at first.
    void set_background_erase(bool on) { background_erase_ = on; }

private:
    // Cells to be gained, at the least, before a frame starts with a clear.
    static constexpr int CLEAR_GAIN = 160;
    // Changed blanks, at the least, for an erase to a row's end and for one
    // of a run inside a row (which then needs a move past it).
    static constexpr int ERASE_TO_END_MIN = 4;
    static constexpr int ERASE_RUN_MIN = 10;

    void move_to(std::string& out, int row, int column);
    void erase_screen(std::string& out, std::uint8_t background);
    void clear_if_mostly_blank(std::string& out, const Screen& screen);
    void set_pen(std::string& out, Colour colour);
    void write_cell(std::string& out, int row, int column, const Cell& cell);

    ScreenCells shown_{};
    bool shown_known_ = false;
    bool background_erase_ = false;
    int row_ = 0;  // the terminal's cursor; 0 when unknown
    int column_ = 0;
    Colour pen_{};
    bool pen_known_ = false;
    enum class CursorShown { unknown, yes, no } cursor_shown_ = CursorShown::unknown;
};

}  // namespace tax90
