// Money: the single-precision Amount that every value is held in, the
// checked store and division that every computation goes through, and the
// dollar amount format "$###,###" that every amount is shown in.
#pragma once

#include <string>

namespace tax90 {

// Every money value and every numeric answer.
using Amount = float;

// Rounds value to the nearest single (ties to even) and returns it. A finite
// value too large for single precision (one that rounds to infinity), an
// infinity or a NaN raises FAULT_OVERFLOW at location.
Amount store_amount(double value, int location);

// numerator / divisor in double precision. A divisor of 0 (0/0 included)
// raises FAULT_DIVISION_BY_ZERO at location.
double checked_divide(double numerator, double divisor, int location);

inline constexpr const char* AMOUNT_PATTERN = "$###,###";
inline constexpr int AMOUNT_WIDTH = 8;

// The amount in whole dollars (half away from zero), right-aligned in 8
// characters: "$" in front, "-" between it and the digits when negative,
// commas between groups of three when they fit. An amount that does not fit
// gives the overflow form: "%", the value to 16 significant digits (exponent
// form "d.dddE+nnn" from 1E16 on) and one space. Never fails; the value must
// be finite.
std::string format_amount(Amount value);

}  // namespace tax90
