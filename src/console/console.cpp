// Key polling, line entry and the fault report on top of the screen model.
#include "console/console.hpp"

#include "console/line_entry.hpp"

namespace tax90 {

Console::Console(KeySource& keys, TerminalOutput& output) : keys_(keys), output_(output) {}

void Console::flush() {
    const std::string frame = renderer_.render(screen_, cursor_visible_);
    if (!frame.empty()) output_.write(frame);
}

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

std::string Console::read_answer_line() {
    screen_.write_char('?');
    screen_.write_char(' ');
    const bool was_visible = cursor_visible_;
    cursor_visible_ = true;
    std::string line;
    auto rub_out = [this, &line] {
        // Blank the last character's cell and leave the cursor on it.
        line.pop_back();
        screen_.cursor_back();
        screen_.store_char(' ');
    };
    for (;;) {
        const KeyCode key = wait_key();
        if (key == KEY_ENTER) break;
        if (key >= 32 && key <= 126) {
            if (line.size() < MAX_ANSWER_LENGTH) {
                line += static_cast<char>(key);
                screen_.write_char(static_cast<std::uint8_t>(key));
            }
        } else if (key == KEY_BACKSPACE || key == extended_key(PC_LEFT)) {
            if (!line.empty()) rub_out();
        } else if (key == KEY_ESC) {
            while (!line.empty()) rub_out();
        }
    }
    cursor_visible_ = was_visible;
    screen_.end_line();
    return line;
}

Amount Console::input_number() { return convert_number(read_answer_line()); }

std::string Console::input_text() { return convert_text(read_answer_line()); }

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
