// The four filing statuses of 1990: the answers that select each one, the
// standard deduction it takes and its tax rate schedule.
#pragma once

#include <array>
#include <string_view>

#include "console/amount.hpp"

namespace tax90 {

// One filing status's rate schedule: the three thresholds, the bases over
// the first and second thresholds and the tax at the third (dollars and
// cents).
struct RateSchedule {
    double first_threshold;
    double second_threshold;
    double third_threshold;
    double base_over_first;
    double base_over_second;
    double tax_at_third;
};

// A filing status, selected by its answer in the worksheet's first field:
// exactly the upper-case or the lower-case form, nothing else.
struct FilingStatus {
    std::string_view upper;
    std::string_view lower;
    Amount standard_deduction;
    RateSchedule schedule;
};

// Single, married filing jointly, head of household, married filing
// separately.
extern const std::array<FilingStatus, 4> FILING_STATUSES;

// The status an answer selects (compared exactly and case-sensitively), or
// nullptr for any other answer: mixed case, a whole word, a trailing space.
const FilingStatus* find_filing_status(std::string_view answer);

}  // namespace tax90
