// Line entry: one answer typed after a "? " prompt, edited with Backspace,
// Left and Esc and ended with Enter (Console::read_answer_line,
// input_number and input_text, defined in line_entry.cpp), and the
// conversions of the answer line: to a number for numeric fields, to a text
// for the filing status.
#pragma once

#include <string>
#include <string_view>

#include "console/amount.hpp"

namespace tax90 {

inline constexpr std::size_t MAX_ANSWER_LENGTH = 255;

// The number an answer line reads as: leading spaces skipped, then the
// decimal form (sign, at most 18 digits, optional point and fraction,
// optional E or D exponent) or, after '&', the radix form (&H, &O, &Q, &B or
// plain octal, a signed 16-bit result). Whatever follows the number is
// ignored; an answer that is not a number gives 0. The value is rounded to
// the nearest single, ties to even; a value beyond single precision raises
// FAULT_OVERFLOW at LOCATION_INPUT_NUMBER.
Amount convert_number(std::string_view line);

// The text an answer line reads as: leading spaces skipped; then either the
// text between a double quote and the next one (or the end of the line), or
// everything up to the first comma (trailing spaces kept).
std::string convert_text(std::string_view line);

}  // namespace tax90
