// The console: the screen model, the current colour and cursor, the key
// queue and soft keys, line entry and the fault report, reaching the
// outside only through a KeySource and a FrameOutput.
#pragma once

#include <string>
#include <string_view>

#include "console/amount.hpp"
#include "console/fault.hpp"
#include "console/keys.hpp"
#include "console/screen.hpp"
#include "console/seams.hpp"

namespace tax90 {

class Console {
public:
    Console(KeySource& keys, FrameOutput& output) : keys_(keys), output_(output) {}

    // The screen operations; see Screen for ranges and faults.
    void locate(int row, int column) { screen_.locate(row, column); }
    void set_colour(int foreground, int background) { screen_.set_colour(foreground, background); }
    void clear_screen() { screen_.clear_screen(); }
    void put_text(std::string_view text) { screen_.put_text(text); }
    void end_line() { screen_.end_line(); }
    void tab_to(int n) { screen_.tab_to(n); }

    // Never waits: "" when no key is waiting, else the key as one character
    // or as code 0 and its extended code. Shows the model first.
    std::string poll_key();
    // Shows the model, then blocks until a key arrives and returns it.
    KeyCode wait_key();
    // Binds F1-F10 (number 1-10) to the first 15 characters of text; empty
    // unbinds.
    void define_soft_key(int number, std::string_view text) { soft_keys_.define(number, text); }

    // One line entry after a "? " prompt at the cursor, converted to a
    // number (FAULT_OVERFLOW beyond single precision) or to a text.
    Amount input_number();
    std::string input_text();
    // The entry alone: prompt, echo and editing until Enter, then the line
    // advance; returns the answer line as typed.
    std::string read_answer_line();

    // Writes the fault report at the start of the row below the cursor in
    // light grey on black. The caller then ends the program.
    void stop_on_fault(const Fault& fault);

    // Hands the model and the cursor to the output, which shows what
    // changed.
    void flush() { output_.show(screen_, cursor_visible_); }
    // The last frame: the model, with the terminal's cursor shown where the
    // console's cursor stands.
    void finish();

    const Screen& screen() const { return screen_; }
    Screen& screen() { return screen_; }
    bool cursor_visible() const { return cursor_visible_; }

private:
    Screen screen_;
    SoftKeyTable soft_keys_;
    KeySource& keys_;
    FrameOutput& output_;
    bool cursor_visible_ = false;
};

}  // namespace tax90
