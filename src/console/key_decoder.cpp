// Turns terminal input bytes into key codes: plain characters, UTF-8
// characters that code page 437 has, and the escape sequences of the common
// terminal families, their modifiers folded into PC extended key codes.
#include "console/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "console/code_page.hpp"
#include "console/pc_keys.hpp"

namespace tax90 {
namespace {

constexpr unsigned ESC = 27;

// Longest escape sequence read as one. Anything longer is garbage; cutting
// it off keeps an endless "sequence" from holding every later key back.
constexpr std::size_t MAX_SEQUENCE_LENGTH = 32;

// Modifier bits as xterm counts them: its modifier parameter is 1 + these.
constexpr unsigned MOD_SHIFT = 1;
constexpr unsigned MOD_ALT = 2;
constexpr unsigned MOD_CTRL = 4;

constexpr DecodedKey NEED_MORE{DecodedKey::Status::need_more, 0, 0};

DecodedKey key_result(KeyCode key, std::size_t length) { return {DecodedKey::Status::key, key, length}; }
DecodedKey drop_result(std::size_t length) { return {DecodedKey::Status::drop, 0, length}; }

unsigned byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// The keys without a character that the sequences name.
using Named = NamedKey;

// The PC reports one modifier: Alt over Ctrl over Shift.
std::optional<KeyCode> named_key(Named named, unsigned mods) {
    return tax90::named_key(named, {(mods & MOD_SHIFT) != 0, (mods & MOD_CTRL) != 0, (mods & MOD_ALT) != 0});
}

// A single byte below 128 other than ESC.
KeyCode plain_key(unsigned byte) {
    switch (byte) {
    case 0:
        return extended_key(3);  // Ctrl+Space or Ctrl+2: the PC's NUL key
    case 10:
        return KEY_ENTER;  // LF, from a terminal that still maps CR to LF; Ctrl+Enter is lost
    case 127:
        return KEY_BACKSPACE;  // what most terminals send for Backspace
    default:
        return static_cast<KeyCode>(byte);
    }
}

// ---- UTF-8 ----

// bytes[0] is 128 or more.
DecodedKey decode_utf8(std::string_view bytes, bool more_may_follow) {
    const unsigned lead = byte_at(bytes, 0);
    std::size_t length = 0;
    char32_t code_point = 0;
    // The allowed range of the second byte excludes overlong forms,
    // surrogates and code points beyond U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return drop_result(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return more_may_follow ? NEED_MORE : drop_result(i);
        const unsigned next = byte_at(bytes, i);
        // A bad byte is not swallowed: only the lead goes, the rest is read anew.
        if (next < low || next > high) return drop_result(1);
        low = 0x80;
        high = 0xBF;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    const int code = cp437_from_unicode(code_point);
    if (code == 0) return drop_result(length);
    return key_result(code, length);
}

// ---- Escape sequences ----

bool is_parameter_byte(unsigned b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(unsigned b) { return b >= 0x20 && b <= 0x2F; }
bool is_final_byte(unsigned b) { return b >= 0x40 && b <= 0x7E; }

// The shape of a CSI (ESC [) or SS3 (ESC O) sequence, before any meaning.
struct Sequence {
    enum class State {
        complete,    // ends with its final byte
        unfinished,  // every byte so far fits: a proper prefix
        broken,      // a byte that cannot continue it, or too long
    };
    State state;
    // complete: the whole sequence; unfinished: every byte given; broken:
    // the bytes before the offending one.
    std::size_t length;
    bool csi;
    std::string_view parameters;  // between the introducer and the final byte
    char final_byte;
};

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// bytes starts with ESC [ or ESC O.
Sequence scan_sequence(std::string_view bytes) {
    const bool csi = bytes[1] == '[';
    const auto complete = [&](std::size_t final_at) {
        return Sequence{Sequence::State::complete, final_at + 1, csi, bytes.substr(2, final_at - 2), bytes[final_at]};
    };
    const auto stopped = [&](Sequence::State state, std::size_t length) { return Sequence{state, length, csi, {}, 0}; };
    if (csi && bytes.size() > 2) {
        // The Linux console's F1-F5 are ESC [ [ A-E, where the second '['
        // would end an ordinary CSI; the parameters read "[".
        if (bytes[2] == '[') {
            if (bytes.size() == 3) return stopped(Sequence::State::unfinished, 3);
            if (is_final_byte(byte_at(bytes, 3))) return complete(3);
            return stopped(Sequence::State::broken, 3);
        }
        // An X10 mouse report carries three raw bytes after ESC [ M; they
        // must go with it, not arrive as typed characters.
        if (bytes[2] == 'M') {
            if (bytes.size() < 6) return stopped(Sequence::State::unfinished, bytes.size());
            return Sequence{Sequence::State::complete, 6, csi, {}, 'M'};
        }
    }
    const std::size_t end = std::min(bytes.size(), MAX_SEQUENCE_LENGTH);
    bool intermediates = false;
    for (std::size_t i = 2; i < end; ++i) {
        const unsigned b = byte_at(bytes, i);
        if (is_parameter_byte(b) && !intermediates) continue;
        // rxvt's Shift form ESC [ n $ ends on '$', an intermediate byte by
        // the standard; after anything but a plain number '$' stays one.
        if (csi && b == '$' && all_digits(bytes.substr(2, i - 2))) return complete(i);
        if (csi && is_intermediate_byte(b)) {
            intermediates = true;
            continue;
        }
        if (is_final_byte(b)) return complete(i);
        return stopped(Sequence::State::broken, i);
    }
    if (bytes.size() >= MAX_SEQUENCE_LENGTH) return stopped(Sequence::State::broken, MAX_SEQUENCE_LENGTH);
    return stopped(Sequence::State::unfinished, bytes.size());
}

// Up to two numeric parameters separated by ';'; a missing one reads 0.
struct Parameters {
    std::size_t count = 0;
    std::array<int, 2> values{};
};

std::optional<Parameters> parse_parameters(std::string_view text) {
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (const char c : text) {
        if (c == ';') {
            if (p.count == p.values.size()) return std::nullopt;
            ++p.count;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;  // private markers, sub-parameters: reports, not keys
        int& value = p.values[p.count - 1];
        value = std::min(value * 10 + (c - '0'), 9999);  // no key number comes near; keeps the int safe
    }
    return p;
}

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4. Higher bits
// (Meta, Super) have no PC meaning and are ignored.
unsigned modifier_bits(int parameter) {
    if (parameter < 2) return 0;
    return static_cast<unsigned>(parameter - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
}

struct NumberKey {
    int number;
    Named key;
    unsigned mods;
};

// ESC [ n ~ and rxvt's ESC [ n ^ $ @.
// clang-format off
constexpr std::array<NumberKey, 28> NUMBER_KEYS = {{
    {1, Named::home, 0}, {2, Named::insert, 0}, {3, Named::del, 0}, {4, Named::end, 0},
    {5, Named::page_up, 0}, {6, Named::page_down, 0},
    {7, Named::home, 0}, {8, Named::end, 0},  // rxvt
    {11, Named::f1, 0}, {12, Named::f2, 0}, {13, Named::f3, 0}, {14, Named::f4, 0},  // rxvt, PuTTY
    {15, Named::f5, 0}, {17, Named::f6, 0}, {18, Named::f7, 0}, {19, Named::f8, 0},
    {20, Named::f9, 0}, {21, Named::f10, 0},
    // 23 and 24 are also Shift+F1 and Shift+F2 on the Linux console, rxvt
    // and PuTTY; read as F11 and F12, the keys xterm sends them for.
    {23, Named::f11, 0}, {24, Named::f12, 0},
    // Only Shift+F3 to Shift+F10 can send these on a PC keyboard.
    {25, Named::f3, MOD_SHIFT}, {26, Named::f4, MOD_SHIFT}, {28, Named::f5, MOD_SHIFT},
    {29, Named::f6, MOD_SHIFT}, {31, Named::f7, MOD_SHIFT}, {32, Named::f8, MOD_SHIFT},
    {33, Named::f9, MOD_SHIFT}, {34, Named::f10, MOD_SHIFT},
}};
// clang-format on

// The modifiers rxvt puts in the final byte of a numbered key.
std::optional<unsigned> number_final_mods(char final_byte) {
    switch (final_byte) {
    case '~':
        return 0;
    case '^':
        return MOD_CTRL;
    case '$':
        return MOD_SHIFT;
    case '@':
        return MOD_CTRL | MOD_SHIFT;
    default:
        return std::nullopt;
    }
}

struct LetterKey {
    char final_byte;
    Named key;
    unsigned mods;
};

// clang-format off
constexpr std::array<LetterKey, 15> CSI_LETTER_KEYS = {{
    {'A', Named::up, 0}, {'B', Named::down, 0}, {'C', Named::right, 0}, {'D', Named::left, 0},
    {'H', Named::home, 0}, {'F', Named::end, 0},
    {'P', Named::f1, 0}, {'Q', Named::f2, 0}, {'R', Named::f3, 0}, {'S', Named::f4, 0},
    {'Z', Named::back_tab, 0},
    // rxvt's Shift+arrows.
    {'a', Named::up, MOD_SHIFT}, {'b', Named::down, MOD_SHIFT}, {'c', Named::right, MOD_SHIFT}, {'d', Named::left, MOD_SHIFT},
}};

constexpr std::array<LetterKey, 14> SS3_LETTER_KEYS = {{
    // Application cursor mode. PuTTY also sends these for Ctrl+arrows in
    // normal mode; the Ctrl cannot be told apart.
    {'A', Named::up, 0}, {'B', Named::down, 0}, {'C', Named::right, 0}, {'D', Named::left, 0},
    {'H', Named::home, 0}, {'F', Named::end, 0},
    {'P', Named::f1, 0}, {'Q', Named::f2, 0}, {'R', Named::f3, 0}, {'S', Named::f4, 0},
    // rxvt's Ctrl+arrows.
    {'a', Named::up, MOD_CTRL}, {'b', Named::down, MOD_CTRL}, {'c', Named::right, MOD_CTRL}, {'d', Named::left, MOD_CTRL},
}};
// clang-format on

struct KeypadKey {
    char final_byte;
    KeyCode key;
};

// The application keypad gives the characters on its keys.
// clang-format off
constexpr std::array<KeypadKey, 17> KEYPAD_KEYS = {{
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
    {'M', KEY_ENTER}, {'j', '*'}, {'k', '+'}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='},
}};
// clang-format on

template <typename Table>
auto find_final(const Table& table, char final_byte) -> const typename Table::value_type* {
    const auto it = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.final_byte == final_byte; });
    return it == table.end() ? nullptr : &*it;
}

std::optional<KeyCode> csi_key(const Sequence& s, unsigned mods) {
    if (s.parameters == "[") {  // Linux console F1-F5
        if (s.final_byte < 'A' || s.final_byte > 'E') return std::nullopt;
        return named_key(static_cast<Named>(s.final_byte - 'A'), mods);
    }
    const std::optional<Parameters> p = parse_parameters(s.parameters);
    if (!p) return std::nullopt;
    if (const std::optional<unsigned> final_mods = number_final_mods(s.final_byte)) {
        const auto it =
            std::find_if(NUMBER_KEYS.begin(), NUMBER_KEYS.end(), [&](const NumberKey& k) { return k.number == p->values[0]; });
        if (it == NUMBER_KEYS.end()) return std::nullopt;
        return named_key(it->key, mods | it->mods | *final_mods | modifier_bits(p->values[1]));
    }
    const LetterKey* letter = find_final(CSI_LETTER_KEYS, s.final_byte);
    // Keys come as ESC [ X or ESC [ 1 ; m X. A first parameter above 1 is a
    // report, such as the cursor position ESC [ row ; column R.
    if (letter == nullptr || p->values[0] > 1) return std::nullopt;
    return named_key(letter->key, mods | letter->mods | modifier_bits(p->values[1]));
}

std::optional<KeyCode> ss3_key(const Sequence& s, unsigned mods) {
    const std::optional<Parameters> p = parse_parameters(s.parameters);
    if (!p) return std::nullopt;
    // Old modifier forms: ESC O m P (xterm) and ESC O 1 ; m P (VTE).
    if (p->count == 2 && p->values[0] > 1) return std::nullopt;
    mods |= modifier_bits(p->count == 2 ? p->values[1] : p->values[0]);
    if (const KeypadKey* keypad = find_final(KEYPAD_KEYS, s.final_byte)) {
        if (!(mods & MOD_ALT)) return keypad->key;
        const int code = alt_code(keypad->key);
        if (code == 0) return std::nullopt;
        return extended_key(code);
    }
    const LetterKey* letter = find_final(SS3_LETTER_KEYS, s.final_byte);
    if (letter == nullptr) return std::nullopt;
    return named_key(letter->key, mods | letter->mods);
}

std::optional<KeyCode> sequence_key(const Sequence& s, unsigned mods) { return s.csi ? csi_key(s, mods) : ss3_key(s, mods); }

// bytes starts with ESC [ or ESC O.
DecodedKey decode_sequence(std::string_view bytes, bool more_may_follow) {
    const Sequence s = scan_sequence(bytes);
    switch (s.state) {
    case Sequence::State::complete:
        if (const std::optional<KeyCode> key = sequence_key(s, 0)) return key_result(*key, s.length);
        return drop_result(s.length);
    case Sequence::State::unfinished:
        if (more_may_follow) return NEED_MORE;
        break;
    case Sequence::State::broken:
        break;
    }
    // ESC O with nothing that can continue it was Alt+Shift+O.
    if (!s.csi && s.length == 2) return key_result(extended_key(alt_code('O')), 2);
    return drop_result(s.length);
}

// bytes starts with ESC.
DecodedKey decode_escape(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() == 1) return more_may_follow ? NEED_MORE : key_result(KEY_ESC, 1);
    const unsigned next = byte_at(bytes, 1);
    if (next == '[' || next == 'O') return decode_sequence(bytes, more_may_follow);
    // Esc and the key after it in one read: a terminal multiplexer holds a
    // lone Esc for its own escape wait and then passes it on together with
    // the next key, and a quick typist's Esc and F9, F10 or Left reach the
    // program within the escape wait. Esc followed by a key is how an answer
    // is cleared before the next key acts, and Alt with a character, a
    // function or a cursor key means nothing to the program, so this is Esc
    // and then that key (itself perhaps a whole sequence, ESC ESC [ 2 1 ~
    // being Esc and F10), however quickly the two came. The forms that say
    // Alt in their parameter (ESC [ 21 ; 3 ~) are still read as Alt.
    return key_result(KEY_ESC, 1);
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool more_may_follow) {
    if (bytes.empty()) return NEED_MORE;  // nothing to decode yet
    const unsigned first = byte_at(bytes, 0);
    if (first == ESC) return decode_escape(bytes, more_may_follow);
    if (first >= 0x80) return decode_utf8(bytes, more_may_follow);
    return key_result(plain_key(first), 1);
}

}  // namespace tax90
