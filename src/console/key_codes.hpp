// Key codes as the program sees them: a character code 0-255, or an extended
// key (a key without a character) given by its PC extended key code.
#pragma once

#include <string>

namespace tax90 {

// A character key is its code 0-255; an extended key with PC code n is
// EXTENDED_KEY + n (n 0-255).
using KeyCode = int;

inline constexpr KeyCode EXTENDED_KEY = 256;

constexpr KeyCode extended_key(int pc_code) { return EXTENDED_KEY + pc_code; }
constexpr bool is_extended(KeyCode key) { return key >= EXTENDED_KEY; }

// Character keys the program acts on.
inline constexpr KeyCode KEY_BACKSPACE = 8;
inline constexpr KeyCode KEY_TAB = 9;
inline constexpr KeyCode KEY_ENTER = 13;
inline constexpr KeyCode KEY_ESC = 27;

// PC extended key codes.
inline constexpr int PC_SHIFT_TAB = 15;
inline constexpr int PC_F1 = 59;        // F1-F10: 59-68
inline constexpr int PC_SHIFT_F1 = 84;  // 84-93
inline constexpr int PC_CTRL_F1 = 94;   // 94-103
inline constexpr int PC_ALT_F1 = 104;   // 104-113
inline constexpr int PC_HOME = 71;
inline constexpr int PC_UP = 72;
inline constexpr int PC_PAGE_UP = 73;
inline constexpr int PC_LEFT = 75;
inline constexpr int PC_RIGHT = 77;
inline constexpr int PC_END = 79;
inline constexpr int PC_DOWN = 80;
inline constexpr int PC_PAGE_DOWN = 81;
inline constexpr int PC_INSERT = 82;
inline constexpr int PC_DELETE = 83;

// The key as poll_key hands it over: one character, or code 0 and the
// extended code.
inline std::string key_text(KeyCode key) {
    if (is_extended(key)) return std::string{'\0', static_cast<char>(key - EXTENDED_KEY)};
    return std::string(1, static_cast<char>(key));
}

}  // namespace tax90
