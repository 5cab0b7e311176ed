// The rate schedule table, and the bracket and flat computations of the
// line 6 tax.
#include "estimator/rate_schedules.hpp"

#include "console/fault.hpp"

namespace tax90 {

// clang-format off
const std::array<RateSchedule, 4> RATE_SCHEDULES = {{
    // answers, first, second and third thresholds, base over the first,
    // base over the second, tax at the third
    {"S",   "s",   19450, 47050,  97620, 2917.50, 10645.50, 27333.60},
    {"J",   "j",   32450, 78400, 162770, 4867.50, 17733.50, 45575.60},
    {"HOH", "hoh", 26050, 67200, 134930, 3907.50, 15429.50, 37780.40},
    {"MFS", "mfs", 16225, 39200, 123570, 2433.75,  8866.75, 36708.85},
}};
// clang-format on

const RateSchedule* find_rate_schedule(std::string_view filing_status) {
    for (const RateSchedule& schedule : RATE_SCHEDULES)
        if (filing_status == schedule.upper || filing_status == schedule.lower) return &schedule;
    return nullptr;
}

std::optional<Amount> compute_tax(std::string_view filing_status, Amount taxable_income, Amount dependents) {
    const RateSchedule* schedule = find_rate_schedule(filing_status);
    if (schedule == nullptr) return std::nullopt;

    const double t = taxable_income;
    // Each threshold belongs to the bracket below it.
    if (t <= schedule->first_threshold) return store_amount(t * 0.15, LOCATION_TAX_FIRST_BRACKET);
    if (t <= schedule->second_threshold)
        return store_amount((t - schedule->first_threshold) * 0.28 + schedule->base_over_first, LOCATION_TAX_SECOND_BRACKET);
    if (t <= schedule->third_threshold)
        return store_amount((t - schedule->second_threshold) * 0.33 + schedule->base_over_second, LOCATION_TAX_THIRD_BRACKET);

    // Above the third threshold every part is held as an Amount on its own,
    // so each is rounded to single precision before the sum.
    const Amount excess = store_amount(t - schedule->third_threshold, LOCATION_TAX_EXCESS);
    const Amount flat_part = store_amount(0.28 * excess, LOCATION_TAX_FLAT_PART);
    const Amount surcharge = store_amount(0.05 * excess, LOCATION_TAX_SURCHARGE);
    const Amount cap = store_amount(static_cast<double>(dependents) * 574, LOCATION_TAX_CAP);
    const Amount chosen = surcharge < cap ? surcharge : cap;
    const auto tax_at_third = static_cast<Amount>(schedule->tax_at_third);
    return store_amount((static_cast<double>(flat_part) + tax_at_third) + chosen, LOCATION_TAX_FLAT_TOTAL);
}

}  // namespace tax90
