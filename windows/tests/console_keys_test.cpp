// The console's key events as the program's keys: characters as typed, the
// PC's extended codes for the keys without one, and the events that are no
// key at all.
#include <gtest/gtest.h>

#include <optional>

#include "windows/console_keys.hpp"

namespace tax90 {
namespace {

constexpr std::uint32_t SHIFT = HELD_SHIFT;
constexpr std::uint32_t CTRL = HELD_LEFT_CTRL;
constexpr std::uint32_t ALT = HELD_LEFT_ALT;
constexpr std::uint32_t ALTGR = HELD_RIGHT_ALT | HELD_LEFT_CTRL;

struct KeyCase {
    const char* name;
    std::uint16_t virtual_key;
    char16_t character;
    std::uint32_t control_state;
    std::optional<KeyCode> want;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyEvents : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEvents, GiveThePcKey) {
    const KeyCase& c = GetParam();
    ConsoleKeyEvent event;
    event.virtual_key = c.virtual_key;
    event.character = c.character;
    event.control_state = c.control_state;
    EXPECT_EQ(key_from_event(event), c.want);
}

constexpr std::optional<KeyCode> ext(int pc_code) { return extended_key(pc_code); }
constexpr std::optional<KeyCode> NONE = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, KeyEvents,
    testing::Values(
        // Characters as typed, control characters included.
        KeyCase{"letter", 'A', u'a', 0, 'a'}, KeyCase{"shifted_letter", 'A', u'A', SHIFT, 'A'},
        KeyCase{"digit", '2', u'2', 0, '2'}, KeyCase{"enter", 0x0D, u'\r', 0, KEY_ENTER},
        KeyCase{"backspace", 0x08, u'\b', 0, KEY_BACKSPACE}, KeyCase{"esc", 0x1B, 0x1B, 0, KEY_ESC},
        // Wine's console gives these keys from a terminal without their character.
        KeyCase{"esc_without_character", 0x1B, 0, 0, KEY_ESC}, KeyCase{"enter_without_character", 0x0D, 0, 0, KEY_ENTER},
        KeyCase{"backspace_without_character", 0x08, 0, 0, KEY_BACKSPACE}, KeyCase{"ctrl_c_is_a_key", 'C', 3, CTRL, 3},
        KeyCase{"ctrl_enter", 0x0D, u'\n', CTRL, 10}, KeyCase{"keypad_digit", 0x65, u'5', 0, '5'},
        // Beyond ASCII: the code page 437 code, or nothing where it has none.
        KeyCase{"e_acute", 0xDE, u'\u00e9', 0, 130}, KeyCase{"pound_sign", '3', u'\u00a3', SHIFT, 156},
        KeyCase{"euro_sign_lacking", 'E', u'\u20ac', ALTGR, NONE},
        // AltGr (Ctrl and Alt) with a character is that character.
        KeyCase{"altgr_at", 'Q', u'@', ALTGR, '@'},
        // Function keys with the PC's one modifier: Alt over Ctrl over Shift.
        KeyCase{"f1", 0x70, 0, 0, ext(59)}, KeyCase{"f9", 0x78, 0, 0, ext(67)}, KeyCase{"f10", 0x79, 0, 0, ext(68)},
        KeyCase{"f11", 0x7A, 0, 0, ext(133)}, KeyCase{"f12", 0x7B, 0, 0, ext(134)}, KeyCase{"shift_f1", 0x70, 0, SHIFT, ext(84)},
        KeyCase{"shift_f10", 0x79, 0, SHIFT, ext(93)}, KeyCase{"ctrl_f9", 0x78, 0, HELD_RIGHT_CTRL, ext(102)},
        KeyCase{"alt_f10", 0x79, 0, HELD_RIGHT_ALT, ext(113)}, KeyCase{"ctrl_shift_f12", 0x7B, 0, CTRL | SHIFT, ext(138)},
        KeyCase{"alt_ctrl_shift_f1", 0x70, 0, ALT | CTRL | SHIFT, ext(104)}, KeyCase{"alt_f12", 0x7B, 0, ALT, ext(140)},
        // The cursor keys, which ignore Shift.
        KeyCase{"page_up", 0x21, 0, 0, ext(73)}, KeyCase{"page_down", 0x22, 0, 0, ext(81)}, KeyCase{"end", 0x23, 0, 0, ext(79)},
        KeyCase{"home", 0x24, 0, 0, ext(71)}, KeyCase{"left", 0x25, 0, 0, ext(75)}, KeyCase{"up", 0x26, 0, 0, ext(72)},
        KeyCase{"right", 0x27, 0, 0, ext(77)}, KeyCase{"down", 0x28, 0, 0, ext(80)}, KeyCase{"insert", 0x2D, 0, 0, ext(82)},
        KeyCase{"delete", 0x2E, 0, 0, ext(83)}, KeyCase{"shift_up", 0x26, 0, SHIFT, ext(72)},
        KeyCase{"ctrl_left", 0x25, 0, CTRL, ext(115)}, KeyCase{"alt_down", 0x28, 0, ALT, ext(160)},
        KeyCase{"ctrl_home", 0x24, 0, CTRL, ext(119)}, KeyCase{"ctrl_page_up", 0x21, 0, CTRL, ext(132)},
        KeyCase{"alt_delete", 0x2E, 0, ALT, ext(163)},
        // Tab: a character alone, an extended code with Shift or Ctrl.
        KeyCase{"tab", 0x09, u'\t', 0, KEY_TAB}, KeyCase{"shift_tab", 0x09, u'\t', SHIFT, ext(15)},
        KeyCase{"ctrl_tab", 0x09, 0, CTRL, ext(148)}, KeyCase{"alt_tab_has_no_code", 0x09, u'\t', ALT, NONE},
        KeyCase{"keypad_5_without_num_lock", 0x0C, 0, 0, ext(76)},
        // Alt with a character key: the PC's code along the keyboard rows.
        KeyCase{"alt_q", 'Q', u'q', ALT, ext(16)}, KeyCase{"alt_p", 'P', u'p', ALT, ext(25)},
        KeyCase{"alt_shift_a", 'A', u'A', ALT | SHIFT, ext(30)}, KeyCase{"alt_m", 'M', u'm', HELD_RIGHT_ALT, ext(50)},
        KeyCase{"alt_1", '1', u'1', ALT, ext(120)}, KeyCase{"alt_0", '0', u'0', ALT, ext(129)},
        KeyCase{"alt_minus", 0xBD, u'-', ALT, ext(130)}, KeyCase{"alt_equals", 0xBB, u'=', ALT, ext(131)},
        KeyCase{"alt_enter", 0x0D, u'\r', ALT, ext(28)}, KeyCase{"alt_esc", 0x1B, 0x1B, ALT, ext(1)},
        KeyCase{"alt_backspace", 0x08, u'\b', ALT, ext(14)}, KeyCase{"alt_comma_has_no_code", 0xBC, u',', ALT, NONE},
        // Ctrl+2: the PC's NUL key.
        KeyCase{"ctrl_2", '2', 0, CTRL, ext(3)},
        // Keys that are no key: modifiers and lock keys alone.
        KeyCase{"shift_alone", 0x10, 0, SHIFT, NONE}, KeyCase{"ctrl_alone", 0x11, 0, CTRL, NONE},
        KeyCase{"alt_alone", 0x12, 0, ALT, NONE}, KeyCase{"caps_lock", 0x14, 0, 0, NONE},
        KeyCase{"windows_key", 0x5B, 0, 0, NONE}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyEvents, AReleaseIsNoKey) {
    ConsoleKeyEvent release;
    release.key_down = false;
    release.virtual_key = 0x78;
    EXPECT_EQ(key_from_event(release), std::nullopt);
    release.virtual_key = 'A';
    release.character = u'a';
    EXPECT_EQ(key_from_event(release), std::nullopt);
}

}  // namespace
}  // namespace tax90
