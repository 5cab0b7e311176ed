// Code page 437, the character set of the screen: each code's glyph as a
// Unicode code point and as UTF-8, and the way back from a typed character.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tax90 {

// The Unicode code point of each code page 437 glyph (0 shown as a space).
extern const std::array<char32_t, 256> CP437_UNICODE;

// Appends the UTF-8 bytes of a code point (below 0x110000).
void append_utf8(std::string& out, char32_t code_point);

// A code page 437 code as the UTF-8 bytes of its glyph.
std::string cp437_utf8(std::uint8_t code);

// The code 128-255 whose glyph is code_point, or 0 when code page 437 has
// no such glyph there. Codes below 128 are ASCII or control codes to the
// key decoder, never glyphs, so they are not looked up.
int cp437_from_unicode(char32_t code_point);

}  // namespace tax90
