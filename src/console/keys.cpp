// Soft-key bindings and the key queue above the key source.
#include "console/keys.hpp"

namespace tax90 {

void SoftKeyTable::define(int number, std::string_view text) {
    if (number < 1 || number > SOFT_KEY_COUNT) return;
    texts_[static_cast<std::size_t>(number - 1)] = std::string(text.substr(0, SOFT_KEY_LENGTH));
}

std::optional<KeyCode> SoftKeyTable::next_key(KeySource& source, bool wait) {
    // The queue is drained before anything more is taken from the terminal.
    if (queue_.empty()) {
        const std::optional<KeyCode> key = source.next_key(wait);
        if (!key) return key;
        const int function_key = *key - extended_key(PC_F1) + 1;
        if (function_key < 1 || function_key > SOFT_KEY_COUNT || text(function_key).empty()) return key;
        queue_ = text(function_key);
    }
    const auto code = static_cast<unsigned char>(queue_.front());
    queue_.erase(0, 1);
    return KeyCode{code};
}

}  // namespace tax90
