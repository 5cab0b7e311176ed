// The calls between the program and the page (web/tax90.js): the page's
// `tax90Host` object keeps the bytes typed until the program takes them
// and resolves the program's waits.
#include "browser_terminal.hpp"

#include <emscripten.h>

#include <algorithm>

#include "console/code_page.hpp"

namespace {

// The number of input bytes the page holds.
EM_JS(int, page_input_length, (), { return Module.tax90Host.inputLength(); });

// Moves up to `capacity` of the page's input bytes to `target`; returns
// how many.
EM_JS(int, page_take_input, (char* target, int capacity),
      { return Module.tax90Host.takeInput(HEAPU8.subarray(target, target + capacity)); });

// Resolves to 1 when input arrives, to 0 when timeout_ms (-1: no limit)
// passes first.
EM_ASYNC_JS(int, page_wait_for_input, (int timeout_ms), { return await Module.tax90Host.waitForInput(timeout_ms); });

// Hands a frame to the page's terminal (a copy: the frame's memory is
// reused before the terminal parses it).
EM_JS(void, page_write, (const char* bytes, int length), { Module.tax90Host.write(HEAPU8.slice(bytes, bytes + length)); });

// Hands the frame's cells (screen_cell, row by row) and the cursor (row 0:
// hidden) to the page's copy of the screen, which reads them at once.
EM_JS(void, page_show_cells, (const std::uint32_t* cells, int count, int cursor_row, int cursor_column),
      { Module.tax90Host.cells(HEAPU32.subarray(cells >> 2, (cells >> 2) + count), cursor_row, cursor_column); });

EM_ASYNC_JS(void, page_end_and_wait, (), { await Module.tax90Host.programEnded(); });

// Resolves once the browser has had a turn: its drawing, its events.
EM_ASYNC_JS(void, page_take_turn, (), { await Module.tax90Host.takeTurn(); });

// Appends up to `capacity` of the bytes the page holds to `bytes`; returns
// how many.
int take_input(std::string& bytes, int capacity) {
    const int length = std::min(page_input_length(), capacity);
    if (length <= 0) return 0;
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(length));
    const int taken = page_take_input(bytes.data() + start, length);
    bytes.resize(start + static_cast<std::size_t>(taken));
    return taken;
}

}  // namespace

namespace tax90 {

std::uint32_t screen_cell(const Cell& cell) {
    return static_cast<std::uint32_t>(CP437_UNICODE[cell.code]) | (std::uint32_t{cell.colour.foreground} & 15U) << 16U |
           (std::uint32_t{cell.colour.background} & 7U) << 20U | std::uint32_t{cell.colour.blink} << 23U;
}

void BrowserTerminal::show(const Screen& screen, bool cursor_visible) {
    frame_written_ = false;
    frames_.show(screen, cursor_visible);
    if (!frame_written_) return;
    auto cell = cells_.begin();
    for (const ScreenRow& row : screen.cells()) cell = std::transform(row.begin(), row.end(), cell, screen_cell);
    page_show_cells(cells_.data(), static_cast<int>(cells_.size()), cursor_visible ? screen.row() : 0, screen.column());
}

void BrowserTerminal::write(std::string_view bytes) {
    if (bytes.empty()) return;
    frame_written_ = true;
    page_write(bytes.data(), static_cast<int>(bytes.size()));
}

ByteSource::Wake BrowserTerminal::wait_for_bytes(std::string& bytes, int timeout_ms) {
    // Between the whole pieces of a long paste the page has its turn, so
    // that it stays responsive while the program reads the rest.
    if (piece_full_) page_take_turn();
    for (;;) {
        const int taken = take_input(bytes, READ_SIZE);
        piece_full_ = taken == READ_SIZE;
        if (taken > 0) return Wake::bytes;
        if (timeout_ms == 0) return Wake::timeout;
        if (page_wait_for_input(timeout_ms) == 0) return Wake::timeout;
    }
}

void report_end_and_wait_for_restart() { page_end_and_wait(); }

}  // namespace tax90
