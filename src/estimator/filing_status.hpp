// The filing-status answers of the worksheet's first field that are
// recognised, and the standard deduction each one sets.
#pragma once

#include <array>
#include <string_view>

#include "console/amount.hpp"

namespace tax90 {

// One recognised filing status: the two answers that select it (exactly
// the upper-case or the lower-case form, nothing else) and its standard
// deduction.
struct StandardDeduction {
    std::string_view upper;
    std::string_view lower;
    Amount deduction;
};

// Single, married filing jointly, head of household, married filing
// separately.
extern const std::array<StandardDeduction, 4> STANDARD_DEDUCTIONS;

// The row an answer selects (compared exactly and case-sensitively), or
// nullptr for any other answer: mixed case, a whole word, a trailing space.
const StandardDeduction* find_standard_deduction(std::string_view answer);

}  // namespace tax90
