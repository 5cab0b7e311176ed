// Key polling and the fault report on top of the screen model; line entry
// is in line_entry.cpp.
#include "console/console.hpp"

namespace tax90 {

void Console::finish() {
    cursor_visible_ = true;
    flush();
}

std::string Console::poll_key() {
    if (soft_keys_.queue_empty()) flush();
    const std::optional<KeyCode> key = soft_keys_.next_key(keys_, false);
    return key ? key_text(*key) : std::string{};
}

KeyCode Console::wait_key() {
    for (;;) {
        if (soft_keys_.queue_empty()) flush();
        if (const std::optional<KeyCode> key = soft_keys_.next_key(keys_, true)) return *key;
    }
}

void Console::stop_on_fault(const Fault& fault) {
    screen_.set_colour(7, 0);
    screen_.line_advance();
    // The report goes out by the writing step alone, without the fit test.
    auto write = [this](std::string_view text) {
        for (char c : text) screen_.write_char(static_cast<std::uint8_t>(c));
    };
    auto number_text = [](int n) {
        std::string text(1, n < 0 ? '-' : ' ');
        text += std::to_string(n < 0 ? -static_cast<long long>(n) : n);
        text += ' ';
        return text;
    };
    write("Error");
    write(number_text(fault.number));
    write(" at pgm-ctr:");
    write(number_text(fault.location));
}

}  // namespace tax90
