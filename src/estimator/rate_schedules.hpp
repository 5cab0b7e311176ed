// The four 1990 tax rate schedules and the line 6 tax computed from them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/fault.hpp"

namespace tax90 {

// One filing status's schedule: the answers that select it, the three
// thresholds, the bases over the first and second thresholds and the tax
// at the third (dollars and cents).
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

extern const std::array<RateSchedule, 4> RATE_SCHEDULES;

// Fault locations of the tax computations.
inline constexpr int LOCATION_TAX_FIRST_BRACKET = 601;
inline constexpr int LOCATION_TAX_SECOND_BRACKET = 602;
inline constexpr int LOCATION_TAX_THIRD_BRACKET = 603;
inline constexpr int LOCATION_TAX_EXCESS = 604;
inline constexpr int LOCATION_TAX_FLAT_PART = 605;
inline constexpr int LOCATION_TAX_SURCHARGE = 606;
inline constexpr int LOCATION_TAX_CAP = 607;
inline constexpr int LOCATION_TAX_FLAT_TOTAL = 608;

// The line 6 tax of taxable income (0 or more) under the schedule that
// filing_status selects (compared exactly and case-sensitively), with the
// surcharge above the third threshold capped at 574 per dependent; nothing
// when the status selects no schedule. Overflow raises FAULT_OVERFLOW.
std::optional<Amount> compute_tax(std::string_view filing_status, Amount taxable_income, Amount dependents);

}  // namespace tax90
