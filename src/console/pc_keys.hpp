// The PC's extended codes for the keys without a character, by the one
// modifier the PC reports, and its Alt codes for the character keys: what
// every terminal's keys are turned into, whatever form they arrive in.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key_codes.hpp"

namespace tax90 {

// The keys without a character that the program tells apart.
enum class NamedKey : std::uint8_t {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    back_tab,  // Shift+Tab; with Ctrl, Ctrl+Tab
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The key's PC extended code with the one modifier the PC reports where
// several are held: Alt over Ctrl over Shift. The gray cursor keys ignore
// Shift. Nothing where the PC has no code (Alt+Tab).
std::optional<KeyCode> named_key(NamedKey key, KeyModifiers modifiers);

// The PC code of Alt with a character key: a letter of either case, a digit,
// '-' or '=', Backspace or Enter. 0 when the PC has none.
int alt_code(KeyCode key);

}  // namespace tax90
