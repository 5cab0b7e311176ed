// The calls between the program and the page (web/tax90.js): the page's
// `tax90Host` object keeps the bytes typed until the program takes them
// and resolves the program's waits.
#include "browser_terminal.hpp"

#include <emscripten.h>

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

EM_ASYNC_JS(void, page_end_and_wait, (), { await Module.tax90Host.programEnded(); });

// Appends what the page holds to `bytes`; false when it held nothing.
bool take_input(std::string& bytes) {
    const int length = page_input_length();
    if (length <= 0) return false;
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(length));
    const int taken = page_take_input(bytes.data() + start, length);
    bytes.resize(start + static_cast<std::size_t>(taken));
    return taken > 0;
}

}  // namespace

namespace tax90 {

void BrowserTerminal::write(std::string_view bytes) {
    if (!bytes.empty()) page_write(bytes.data(), static_cast<int>(bytes.size()));
}

ByteSource::Wake BrowserTerminal::wait_for_bytes(std::string& bytes, int timeout_ms) {
    if (take_input(bytes)) return Wake::bytes;
    if (timeout_ms == 0) return Wake::timeout;
    for (;;) {
        if (page_wait_for_input(timeout_ms) == 0) return Wake::timeout;
        if (take_input(bytes)) return Wake::bytes;
    }
}

void report_end_and_wait_for_restart() { page_end_and_wait(); }

}  // namespace tax90
