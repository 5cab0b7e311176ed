// The four 1990 rate schedules and the line 6 tax computed from them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/amount.hpp"

namespace tax90 {

// One filing status's rate schedule: the two answers that select it
// (exactly the upper-case or the lower-case form), the three thresholds,
// the bases over the first and second thresholds and the tax at the third
// (dollars and cents).
struct RateSchedule {
    std::string_view upper;
    std::string_view lower;
    double first_threshold;
    double second_threshold;
    double third_threshold;
    double base_over_first;
    double base_over_second;
    double tax_at_third;
};

// Single, married filing jointly, head of household, married filing
// separately, in that order.
extern const std::array<RateSchedule, 4> RATE_SCHEDULES;

// The schedule an answer selects (compared exactly and case-sensitively),
// or nullptr for any other answer.
const RateSchedule* find_rate_schedule(std::string_view filing_status);

// The line 6 tax of taxable income (0 or more) under the schedule that
// filing_status selects, with the surcharge above the third threshold
// capped at 574 per dependent; nothing when the answer selects no
// schedule. Overflow raises FAULT_OVERFLOW.
std::optional<Amount> compute_tax(std::string_view filing_status, Amount taxable_income, Amount dependents);

}  // namespace tax90
