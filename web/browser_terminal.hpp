// The browser's terminal: keys from the bytes the page's terminal sends
// (typed, pasted or from its F9 and F10 buttons), decoded by the program's
// own key reader with the same short wait after an Esc; each frame handed
// to the page's terminal whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/key_reader.hpp"
#include "console/seams.hpp"

namespace tax90 {

// Waiting for a key gives control back to the browser until the page has
// input (or the Esc wait has passed), so the program costs nothing while it
// waits; the build needs Asyncify for that.
class BrowserTerminal : public KeySource, public TerminalOutput, private ByteSource {
public:
    std::optional<KeyCode> next_key(bool wait) override { return reader_.next_key(*this, wait); }
    void write(std::string_view bytes) override;

private:
    Wake wait_for_bytes(std::string& bytes, int timeout_ms) override;

    KeyReader reader_;
};

// Tells the page that the program has ended (F9, Q, N or a fault report),
// then waits until it asks for the program to start again.
void report_end_and_wait_for_restart();

}  // namespace tax90
