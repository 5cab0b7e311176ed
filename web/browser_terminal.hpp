// The browser's terminal: keys from the bytes the page's terminal sends
// (typed, pasted or from its F9 and F10 buttons), decoded by the program's
// own key reader with the same short wait after an Esc; each frame handed
// rendered as bytes and handed to the page's terminal whole, and its cells
// handed to the page as they stand, for the page's own copy of the screen
// that shows the frames until the terminal is there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/byte_terminal.hpp"
#include "console/key_reader.hpp"
#include "console/screen.hpp"
#include "console/seams.hpp"

namespace tax90 {

// Waiting for a key gives control back to the browser until the page has
// input (or the Esc wait has passed), so the program costs nothing while it
// waits; the build needs Asyncify for that.
class BrowserTerminal : public KeySource, public FrameOutput, private ByteSource, private TerminalOutput {
public:
    BrowserTerminal() = default;
    BrowserTerminal(const BrowserTerminal&) = delete;
    BrowserTerminal& operator=(const BrowserTerminal&) = delete;

    std::optional<KeyCode> next_key(bool wait) override { return reader_.next_key(*this, wait); }
    void show(const Screen& screen, bool cursor_visible) override;

private:
    Wake wait_for_bytes(std::string& bytes, int timeout_ms) override;
    void write(std::string_view bytes) override;

    // The most input taken in one step, as a terminal's read takes it: the
    // page keeps the rest of a long paste until the program has read this
    // far.
    static constexpr int READ_SIZE = 4096;

    KeyReader reader_;
    ByteTerminal frames_{*this};
    bool piece_full_ = false;     // the last step took READ_SIZE bytes
    bool frame_written_ = false;  // the frame being shown changed the screen
    // The screen's cells, row by row, as the page reads them: see
    // screen_cell.
    std::array<std::uint32_t, SCREEN_ROWS * SCREEN_COLUMNS> cells_{};
};

// One cell as the page reads it: the Unicode code point of its glyph in
// bits 0-15, its foreground (0-15) in bits 16-19, its background (0-7) in
// bits 20-22 and its blink in bit 23.
std::uint32_t screen_cell(const Cell& cell);

// Tells the page that the program has ended (F9, Q, N or a fault report),
// then waits until it asks for the program to start again.
void report_end_and_wait_for_restart();

}  // namespace tax90
