// Scripted keys and the screen-reading helpers of headless tests.
#include "scripted_keys.hpp"

namespace tax90::test {

void ScriptedKeys::type(std::string_view text) {
    // Where char is signed, byte 0x81 would otherwise enter the queue from -127 instead of 129.
    for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

void ScriptedKeys::line(std::string_view text) {
    type(text);
    keys_.push_back(KEY_ENTER);
}

void ScriptedKeys::play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* text = std::get_if<std::string>(&step))
            line(*text);
        else
            press(std::get<KeyCode>(step));
    }
}

std::optional<KeyCode> ScriptedKeys::next_key(bool wait) {
    if (keys_.empty()) {
        // An empty queue ends only a blocking read with an exception; a poll just learns that no
        // key is ready.
        if (wait) throw ScriptExhausted{};
        return std::nullopt;
    }
    const KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
}

std::string ScriptedConsole::text(int row, int column, int count) const {
    const std::string whole = console.screen().row_text(row);
    // Column 5 becomes offset 4. A start beyond the row's end makes substr throw
    // std::out_of_range, while an overlong count is cut short.
    const auto from = static_cast<std::size_t>(column - 1);
    return count == 0 ? whole.substr(from) : whole.substr(from, static_cast<std::size_t>(count));
}

}  // namespace tax90::test
