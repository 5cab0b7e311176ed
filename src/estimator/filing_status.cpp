// The filing status table.
#include "estimator/filing_status.hpp"

namespace tax90 {

// clang-format off
const std::array<FilingStatus, 4> FILING_STATUSES = {{
    // answers, standard deduction, {first, second and third thresholds,
    // base over the first, base over the second, tax at the third}
    {"S",   "s",   3250, {19450, 47050,  97620, 2917.50, 10645.50, 27333.60}},
    {"J",   "j",   5450, {32450, 78400, 162770, 4867.50, 17733.50, 45575.60}},
    {"HOH", "hoh", 4750, {26050, 67200, 134930, 3907.50, 15429.50, 37780.40}},
    {"MFS", "mfs", 2725, {16225, 39200, 123570, 2433.75,  8866.75, 36708.85}},
}};
// clang-format on

const FilingStatus* find_filing_status(std::string_view answer) {
    for (const FilingStatus& status : FILING_STATUSES)
        if (answer == status.upper || answer == status.lower) return &status;
    return nullptr;
}

}  // namespace tax90
