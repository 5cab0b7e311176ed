// The bracket and flat computations of the line 6 tax.
#include "estimator/rate_schedules.hpp"

#include "console/fault.hpp"
#include "estimator/filing_status.hpp"

namespace tax90 {

std::optional<Amount> compute_tax(std::string_view filing_status, Amount taxable_income, Amount dependents) {
    const FilingStatus* status = find_filing_status(filing_status);
    if (status == nullptr) return std::nullopt;
    const RateSchedule* schedule = &status->schedule;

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
