// What the benchmarks share: the condition that the first screen is
// complete, and a readable form of the bytes a terminal is sent.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "console/code_page.hpp"
#include "console/screen.hpp"
#include "support/pty_harness.hpp"

namespace tax90::bench {

// The disclaimer's last text and the frame's last cell shown, cursor
// hidden: the program has drawn the whole screen and waits.
inline bool disclaimer_shown(const test::PtyProgram& p) {
    return p.row_text(20, 20, 25) == "Press any key to continue" && p.char_at(23, 79) == CP437_UNICODE[219] &&
           !p.cursor_visible();
}

// Control bytes as \e, \r, \n, \b or \xNN, so the bytes can be read.
inline std::string printable(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0x1b) {
            out += "\\e";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\b') {
            out += "\\b";
        } else if (b < 0x20 || b == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace tax90::bench
