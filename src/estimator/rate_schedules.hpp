// The line 6 tax, computed from the rate schedule of the filing status.
#pragma once

#include <optional>
#include <string_view>

#include "console/amount.hpp"

namespace tax90 {

// The line 6 tax of taxable income (0 or more) under the schedule of the
// filing status that filing_status selects (see find_filing_status), with
// the surcharge above the third threshold capped at 574 per dependent;
// nothing when the answer selects no status. Overflow raises
// FAULT_OVERFLOW.
std::optional<Amount> compute_tax(std::string_view filing_status, Amount taxable_income, Amount dependents);

}  // namespace tax90
