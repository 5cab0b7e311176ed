// The PC's extended key codes and its Alt codes along the keyboard rows.
#include "console/pc_keys.hpp"

#include <array>
#include <string_view>

namespace tax90 {
namespace {

// A key's PC extended codes by the modifier the PC reports; 0 where the PC
// has no code.
struct PcCodes {
    int plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<PcCodes, 23> PC_CODES = {{
    {59, 84,  94, 104}, {60, 85,  95, 105}, {61, 86,  96, 106}, {62, 87,  97, 107},
    {63, 88,  98, 108}, {64, 89,  99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    // The gray cursor keys ignore Shift.
    {72, 72, 141, 152},  // up
    {80, 80, 145, 160},  // down
    {75, 75, 115, 155},  // left
    {77, 77, 116, 157},  // right
    {71, 71, 119, 151},  // home
    {79, 79, 117, 159},  // end
    {73, 73, 132, 153},  // page up
    {81, 81, 118, 161},  // page down
    {82, 82, 146, 162},  // insert
    {83, 83, 147, 163},  // delete
    // Shift+Tab; with Ctrl it is Ctrl+Tab, and Alt+Tab has no code.
    {15, 15, 148, 0},
}};
// clang-format on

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

}  // namespace

std::optional<KeyCode> named_key(NamedKey key, KeyModifiers modifiers) {
    const PcCodes& codes = PC_CODES[static_cast<std::size_t>(key)];
    const int code = modifiers.alt ? codes.alt : modifiers.ctrl ? codes.ctrl : modifiers.shift ? codes.shift : codes.plain;
    if (code == 0) return std::nullopt;
    return extended_key(code);
}

int alt_code(KeyCode key) {
    if (key == KEY_BACKSPACE) return 14;
    if (key == KEY_ENTER) return 28;
    if (key < 32 || key > 126) return 0;
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    for (const AltRow& row : ALT_ROWS) {
        const std::size_t at = row.keys.find(static_cast<char>(key));
        if (at != std::string_view::npos) return row.first_code + static_cast<int>(at);
    }
    return 0;
}

}  // namespace tax90
