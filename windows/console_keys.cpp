// The PC's extended codes for the console's virtual keys, and its Alt codes
// along the keyboard rows.
#include "windows/console_keys.hpp"

#include <array>
#include <string_view>

#include "console/code_page.hpp"

namespace tax90 {
namespace {

// Virtual-key codes, as <windows.h> names them.
constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_CLEAR = 0x0C;  // keypad 5 with Num Lock off
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_PRIOR = 0x21;
constexpr std::uint16_t VK_INSERT = 0x2D;
constexpr std::uint16_t VK_DELETE = 0x2E;
constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F12 = 0x7B;
constexpr std::uint16_t VK_OEM_PLUS = 0xBB;  // the = and + key
constexpr std::uint16_t VK_OEM_MINUS = 0xBD;

// A key's PC codes by the one modifier the PC reports; 0 where it has none.
struct PcCodes {
    int plain, shift, ctrl, alt;
};

// F1 to F12, in virtual-key order.
constexpr std::array<PcCodes, 12> FUNCTION_KEYS = {{
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {133, 135, 137, 139},
    {134, 136, 138, 140},
}};

// Page Up to Down (0x21-0x28) in virtual-key order: Page Up, Page Down,
// End, Home, Left, Up, Right, Down. The gray keys ignore Shift.
constexpr std::array<PcCodes, 8> CURSOR_KEYS = {{
    {73, 73, 132, 153},
    {81, 81, 118, 161},
    {79, 79, 117, 159},
    {71, 71, 119, 151},
    {75, 75, 115, 155},
    {72, 72, 141, 152},
    {77, 77, 116, 157},
    {80, 80, 145, 160},
}};
constexpr PcCodes INSERT_KEY = {82, 82, 146, 162};
constexpr PcCodes DELETE_KEY = {83, 83, 147, 163};
// Tab with a modifier: Shift+Tab and Ctrl+Tab; Alt+Tab has no code.
constexpr PcCodes MODIFIED_TAB = {0, 15, 148, 0};

std::optional<KeyCode> pc_key(const PcCodes& codes, bool shift, bool ctrl, bool alt) {
    const int code = alt ? codes.alt : ctrl ? codes.ctrl : shift ? codes.shift : codes.plain;
    if (code == 0) return std::nullopt;
    return extended_key(code);
}

// The PC's Alt codes run along the keyboard rows.
struct AltRow {
    std::string_view keys;
    int first_code;
};
constexpr std::array<AltRow, 4> ALT_ROWS = {{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
    {"1234567890-=", 120},
}};

// Alt with a character key: its PC code, or nothing where the PC has none.
std::optional<KeyCode> alt_key(const ConsoleKeyEvent& event) {
    switch (event.virtual_key) {
    case VK_ESCAPE:
        return extended_key(1);
    case VK_BACK:
        return extended_key(14);
    case VK_RETURN:
        return extended_key(28);
    default:
        break;
    }
    // The key's own character: Alt with Shift still names the key, and
    // the digit row's keys are found by their digits.
    char key = 0;
    const std::uint16_t vk = event.virtual_key;
    if (vk >= 'A' && vk <= 'Z')
        key = static_cast<char>(vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9')
        key = static_cast<char>(vk);
    else if (vk == VK_OEM_MINUS)
        key = '-';
    else if (vk == VK_OEM_PLUS)
        key = '=';
    else if (event.character >= 'a' && event.character <= 'z')
        key = static_cast<char>(event.character);
    if (key == 0) return std::nullopt;
    for (const AltRow& row : ALT_ROWS) {
        const std::size_t at = row.keys.find(key);
        if (at != std::string_view::npos) return extended_key(row.first_code + static_cast<int>(at));
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyCode> key_from_event(const ConsoleKeyEvent& event) {
    if (!event.key_down) return std::nullopt;
    const bool alt = (event.control_state & (HELD_RIGHT_ALT | HELD_LEFT_ALT)) != 0;
    const bool ctrl = (event.control_state & (HELD_RIGHT_CTRL | HELD_LEFT_CTRL)) != 0;
    const bool shift = (event.control_state & HELD_SHIFT) != 0;
    const std::uint16_t vk = event.virtual_key;

    if (vk >= VK_F1 && vk <= VK_F12) return pc_key(FUNCTION_KEYS[vk - VK_F1], shift, ctrl, alt);
    if (vk >= VK_PRIOR && vk < VK_PRIOR + CURSOR_KEYS.size()) return pc_key(CURSOR_KEYS[vk - VK_PRIOR], shift, ctrl, alt);
    if (vk == VK_INSERT) return pc_key(INSERT_KEY, shift, ctrl, alt);
    if (vk == VK_DELETE) return pc_key(DELETE_KEY, shift, ctrl, alt);
    if (vk == VK_TAB) return shift || ctrl || alt ? pc_key(MODIFIED_TAB, shift, ctrl, alt) : KEY_TAB;
    if (vk == VK_CLEAR) return extended_key(76);

    // Ctrl and Alt together with a character: AltGr, the character as typed.
    const bool altgr = alt && ctrl && event.character >= 32;
    if (alt && !altgr) return alt_key(event);

    char16_t c = event.character;
    // Keys whose character is their own: Wine's console gives a lone Esc
    // from a terminal with none.
    if (c == 0 && (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE)) c = static_cast<char16_t>(vk);
    if (c == 0) {
        // Ctrl+2 and Ctrl+Space: the PC's NUL key. Any other key without a
        // character (a modifier alone, a lock key) is no key.
        if (ctrl && (vk == '2' || vk == VK_SPACE)) return extended_key(3);
        return std::nullopt;
    }
    if (c < 128) return static_cast<KeyCode>(c);
    const int code = cp437_from_unicode(c);
    if (code == 0) return std::nullopt;
    return static_cast<KeyCode>(code);
}

}  // namespace tax90
