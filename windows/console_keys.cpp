// The console's virtual keys turned into the PC's extended codes and Alt
// codes.
#include "windows/console_keys.hpp"

#include <array>

#include "console/code_page.hpp"
#include "console/pc_keys.hpp"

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

// Page Up to Down (0x21-0x28) in virtual-key order.
constexpr std::array<NamedKey, 8> CURSOR_KEYS = {NamedKey::page_up, NamedKey::page_down, NamedKey::end,   NamedKey::home,
                                                 NamedKey::left,    NamedKey::up,        NamedKey::right, NamedKey::down};

// Alt with a character key: its PC code, or nothing where the PC has none.
std::optional<KeyCode> alt_key(const ConsoleKeyEvent& event) {
    const std::uint16_t vk = event.virtual_key;
    if (vk == VK_ESCAPE) return extended_key(1);
    // The key's own character: Alt with Shift still names the key, and
    // the digit row's keys are found by their digits.
    KeyCode key = 0;
    if (vk == VK_BACK)
        key = KEY_BACKSPACE;
    else if (vk == VK_RETURN)
        key = KEY_ENTER;
    else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        key = vk;
    else if (vk == VK_OEM_MINUS)
        key = '-';
    else if (vk == VK_OEM_PLUS)
        key = '=';
    else if (event.character >= 'a' && event.character <= 'z')
        key = event.character;
    const int code = alt_code(key);
    if (code == 0) return std::nullopt;
    return extended_key(code);
}

}  // namespace

std::optional<KeyCode> key_from_event(const ConsoleKeyEvent& event) {
    if (!event.key_down) return std::nullopt;
    const bool alt = (event.control_state & (HELD_RIGHT_ALT | HELD_LEFT_ALT)) != 0;
    const bool ctrl = (event.control_state & (HELD_RIGHT_CTRL | HELD_LEFT_CTRL)) != 0;
    const bool shift = (event.control_state & HELD_SHIFT) != 0;
    const std::uint16_t vk = event.virtual_key;

    const KeyModifiers modifiers{shift, ctrl, alt};
    if (vk >= VK_F1 && vk <= VK_F12)
        return named_key(static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + vk - VK_F1), modifiers);
    if (vk >= VK_PRIOR && vk < VK_PRIOR + CURSOR_KEYS.size()) return named_key(CURSOR_KEYS[vk - VK_PRIOR], modifiers);
    if (vk == VK_INSERT) return named_key(NamedKey::insert, modifiers);
    if (vk == VK_DELETE) return named_key(NamedKey::del, modifiers);
    // Tab with a modifier: Shift+Tab and Ctrl+Tab; Alt+Tab has no code.
    if (vk == VK_TAB) return shift || ctrl || alt ? named_key(NamedKey::back_tab, modifiers) : KEY_TAB;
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
