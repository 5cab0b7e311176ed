// The conversions of an answer line: to a number for numeric fields, to a
// text for the filing status. The interactive entry itself is
// Console::input_number / Console::input_text.
#pragma once

#include <string>
#include <string_view>

#include "console/fault.hpp"

namespace tax90 {

inline constexpr std::size_t MAX_ANSWER_LENGTH = 255;

// Where a number typed beyond single precision is reported.
inline constexpr int LOCATION_INPUT_NUMBER = 1;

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
