// The standard deductions of the four filing statuses.
#include "estimator/filing_status.hpp"

namespace tax90 {

const std::array<StandardDeduction, 4> STANDARD_DEDUCTIONS = {{
    {"S", "s", 3250},
    {"J", "j", 5450},
    {"HOH", "hoh", 4750},
    {"MFS", "mfs", 2725},
}};

const StandardDeduction* find_standard_deduction(std::string_view answer) {
    for (const StandardDeduction& row : STANDARD_DEDUCTIONS)
        if (answer == row.upper || answer == row.lower) return &row;
    return nullptr;
}

}  // namespace tax90
