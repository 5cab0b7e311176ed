// The browser's terminal: keys from the bytes the page's terminal sends
// (typed, pasted or from its F9 and F10 buttons), decoded by the program's
// own key reader with the same short wait after an Esc; each frame handed
// rendered as bytes and handed to the page's terminal whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/byte_terminal.hpp"
#include "console/key_reader.hpp"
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
    void show(const Screen& screen, bool cursor_visible) override { frames_.show(screen, cursor_visible); }

private:
    Wake wait_for_bytes(std::string& bytes, int timeout_ms) override;
    void write(std::string_view bytes) override;

    // The most input taken in one step, as a terminal's read takes it: the
    // page keeps the rest of a long paste until the program has read this
    // far.
    static constexpr int READ_SIZE = 4096;

    KeyReader reader_;
    ByteTerminal frames_{*this};
    bool piece_full_ = false;  // the last step took READ_SIZE bytes
};

// Tells the page that the program has ended (F9, Q, N or a fault report),
// then waits until it asks for the program to start again.
void report_end_and_wait_for_restart();

}  // namespace tax90
