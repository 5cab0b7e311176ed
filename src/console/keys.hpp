// The soft (macro) function keys and the key queue above the key source.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_codes.hpp"
#include "console/seams.hpp"

namespace tax90 {

inline constexpr int SOFT_KEY_COUNT = 10;
inline constexpr std::size_t SOFT_KEY_LENGTH = 15;

// The texts bound to F1-F10 and the queue of characters of the last bound
// key pressed that are still to be delivered.
class SoftKeyTable {
public:
    // Binds F1-F10 (number 1-10) to the first 15 characters of text; an
    // empty text unbinds the key. Other numbers are ignored.
    void define(int number, std::string_view text);
    // The text bound to F1-F10 (number 1-10); empty when unbound.
    const std::string& text(int number) const { return texts_[static_cast<std::size_t>(number - 1)]; }

    // The next key for the program: the queue first, then the source. A
    // plain F1-F10 whose entry is bound fills the queue with its text (the
    // binding in force now counts) and its first character is returned.
    std::optional<KeyCode> next_key(KeySource& source, bool wait);
    bool queue_empty() const { return queue_.empty(); }

private:
    std::array<std::string, SOFT_KEY_COUNT> texts_{};
    std::string queue_;
};

}  // namespace tax90
