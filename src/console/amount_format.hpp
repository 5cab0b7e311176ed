// The dollar amount format "$###,###" that every amount is shown in.
#pragma once

#include <string>

#include "console/fault.hpp"

namespace tax90 {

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
