// The Windows console's key events turned into the program's key codes:
// characters as typed (as code page 437 codes), and the keys without a
// character as PC extended codes, by the virtual key and the modifiers held.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key_codes.hpp"

namespace tax90 {

// The fields of a console KEY_EVENT_RECORD the program reads, kept free of
// <windows.h> so that the table builds and is tested on every system.
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    char16_t character = 0;  // uChar.UnicodeChar; 0 for a key without one
    std::uint32_t control_state = 0;
};

// dwControlKeyState's bits.
inline constexpr std::uint32_t HELD_RIGHT_ALT = 0x0001;
inline constexpr std::uint32_t HELD_LEFT_ALT = 0x0002;
inline constexpr std::uint32_t HELD_RIGHT_CTRL = 0x0004;
inline constexpr std::uint32_t HELD_LEFT_CTRL = 0x0008;
inline constexpr std::uint32_t HELD_SHIFT = 0x0010;

// The key of one key-down event; nothing for a key release, a modifier
// pressed alone (Shift, Ctrl, Alt, the Windows keys, the lock keys), a key
// the PC has no code for with those modifiers (Alt+Tab), and a character
// code page 437 lacks. Where several modifiers are held the PC reports one:
// Alt over Ctrl over Shift. Ctrl and Alt together with a character are
// AltGr on most layouts: the character is taken as typed.
std::optional<KeyCode> key_from_event(const ConsoleKeyEvent& event);

}  // namespace tax90
