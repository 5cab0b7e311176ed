// Turns the bytes a terminal sends into key codes: a pure function of the
// bytes received so far, with a flag telling whether more may still come
// (the caller's short wait for the rest of an escape sequence).
#pragma once

#include <cstddef>
#include <string_view>

#include "console/key_codes.hpp"

namespace tax90 {

// How long the caller waits for the rest of a sequence after a proper
// prefix (a lone Esc included) before deciding with more_may_follow false.
inline constexpr int ESCAPE_WAIT_MS = 50;

struct DecodedKey {
    enum class Status {
        key,        // `key` was decoded from the first `length` bytes
        need_more,  // the bytes are a proper prefix of a sequence: wait for more
        drop,       // the first `length` bytes make no key: discard them whole
    };
    Status status;
    KeyCode key;         // 0 unless status is key
    std::size_t length;  // 1 or more for key and drop; 0 for need_more
};

// Decodes the first key of `bytes` (which must not be empty; an empty
// buffer gives need_more).
//
// Accepted: printable ASCII and control codes as themselves, with 127 read
// as Backspace (8), LF (10) as Enter (13) and NUL as the extended code 3;
// UTF-8 characters that code page 437 has, as their code 128-255; the
// sequences for F1-F12, the arrows, Home, End, Page Up, Page Down, Insert,
// Delete and Shift+Tab of xterm and its modifier forms, VT220, the Linux
// console, rxvt, screen, tmux and PuTTY, with Shift, Ctrl and Alt turned
// into their PC codes (Alt over Ctrl over Shift); the application keypad as
// its characters. Esc followed by anything but '[' or 'O' is the Esc key
// alone (length 1), and what follows it is decoded next as the key it is:
// a typed character, or a whole sequence (ESC ESC [ 2 1 ~ is Esc, then
// F10), never Alt with that key. A multiplexer passes Esc and the next key
// typed in one read, and a quick typist's Esc and next key arrive within
// the escape wait.
// Where terminals disagree, ESC [ 23 ~ and ESC [ 24 ~ are F11 and F12 (not
// Shift+F1 and Shift+F2), ESC O A is Up (not PuTTY's Ctrl+Up) and
// ESC [ 1 ; 2 R is Shift+F3 (not a cursor position report).
//
// A proper prefix of a sequence gives need_more while more_may_follow is
// true. With more_may_follow false a lone Esc is the Esc key, ESC O is
// Alt+O, and any other unfinished sequence is dropped whole. A complete
// sequence that maps to no key (a mouse or focus report, an unknown key) is
// dropped whole, never delivered as characters; a
// sequence broken by a byte that cannot continue it is dropped up to that
// byte, and one longer than 32 bytes is cut there. Invalid UTF-8 is dropped
// one byte at a time, a valid character code page 437 lacks whole.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace tax90
