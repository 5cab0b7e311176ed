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
    KeyCode key;
    std::size_t length;
};

// Decodes the first key of `bytes` (which must not be empty).
//
// Accepted: printable ASCII and control codes as themselves, with 127 read
// as Backspace (8) and LF (10) as Enter (13); UTF-8 characters that code
// page 437 has, as their code 128-255; the sequences for F1-F12, the arrows,
// Home, End, Page Up, Page Down, Insert, Delete and Shift+Tab of xterm and
// its modifier forms, VT220, the Linux console, rxvt, screen, tmux and
// PuTTY, with Shift, Ctrl and Alt turned into their PC codes (Alt over Ctrl
// over Shift); Esc followed by a letter, digit, '-' or '=' as the Alt key.
//
// A proper prefix of a sequence gives need_more while more_may_follow is
// true. With more_may_follow false a lone Esc is the Esc key and any other
// unfinished sequence is dropped whole. A complete sequence that maps to no
// key is dropped whole, never delivered as characters.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace tax90
