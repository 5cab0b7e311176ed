// The line 6 tax over all four schedules: thresholds, brackets, the flat
// computation with its cap and surcharge, and unrecognised statuses.
#include <gtest/gtest.h>

#include <iomanip>

#include "console/fault.hpp"
#include "estimator/rate_schedules.hpp"

namespace tax90 {
namespace {

struct TaxRow {
    const char* status;
    float taxable;
    float dependents;
    float tax;
    const char* why;
};

// Expected taxes worked by hand from the published 1990 schedules.
const TaxRow TAX_ROWS[] = {
    {"S", 0, 0, 0, "income 0"},
    {"j", 0, 3, 0, "income 0, lower case"},
    {"HOH", 0, 0, 0, "income 0"},
    {"mfs", 0, 0, 0, "income 0"},
    {"S", 10000, 0, 1500, "15% bracket"},
    {"S", 19450, 0, 2917.50F, "first threshold is taxed at 15% only"},
    {"S", 30000, 0, 5871.50F, "28% bracket"},
    {"s", 47050, 0, 10645.50F, "second threshold stays in the 28% bracket"},
    {"S", 97620, 1, 27333.60F, "third threshold gives the tax at the third"},
    {"J", 32450, 0, 4867.50F, "first threshold"},
    {"J", 50000, 0, 9781.50F, "28% bracket"},
    {"J", 78400, 0, 17733.50F, "second threshold"},
    {"j", 162770, 2, 45575.60F, "third threshold"},
    {"HOH", 26050, 0, 3907.50F, "first threshold"},
    {"hoh", 67200, 0, 15429.50F, "second threshold"},
    {"HOH", 100000, 0, 26253.50F, "33% bracket"},
    {"HOH", 134930, 0, 37780.40F, "third threshold"},
    {"MFS", 16225, 0, 2433.75F, "first threshold"},
    {"MFS", 39200, 0, 8866.75F, "second threshold"},
    {"MFS", 100000, 0, 28930.75F, "33% bracket"},
    {"MFS", 123570, 0, 36708.85F, "third threshold, to single precision"},
    {"S", 150000, 0, 42000, "flat: no dependents, no surcharge"},
    {"S", 150000, 2, 43148, "flat: cap 1148 smaller than surcharge 2619"},
    {"J", 200000, 4, 57861.50F, "flat: surcharge 1861.50 smaller than cap 2296"},
    {"S", 109100, 1, 31122, "flat: surcharge and cap both 574"},
    // 0.28f + 27333.6f + 0.05f summed in double, then rounded to single.
    {"S", 97621, 1, 27333.9296875F, "one dollar above the third threshold"},
    {"S", 150000, 0.5F, 42287, "dependents used as typed: cap 287"},
    {"S", 97620, -3, 27333.60F, "negative dependents: the third threshold is still a bracket, no cap"},
    // Above the third threshold each part is rounded to single on its own:
    // 0.28 x 1774849.5 is 496957.86 in double but 496957.875 in single, and
    // 36708.85 is 36708.8515625; either part kept in double comes out
    // below the half dollar.
    {"S", 1872469.5F, 0, 524291.5F, "flat part rounded to single"},
    {"MFS", 460583, 0, 131072.5F, "tax at the third rounded to single"},
};

TEST(ComputeTax, Schedules) {
    for (const TaxRow& row : TAX_ROWS) {
        SCOPED_TRACE(std::string(row.status) + " " + std::to_string(row.taxable) + ": " + row.why);
        const std::optional<Amount> tax = compute_tax(row.status, row.taxable, row.dependents);
        ASSERT_TRUE(tax.has_value());
        EXPECT_EQ(*tax, row.tax) << std::setprecision(10) << *tax << " in place of " << row.tax;
    }
}

TEST(ComputeTax, UnrecognisedStatusSelectsNoSchedule) {
    for (const char* status : {"Hoh", "single", "S ", "", "x", "Mfs", "SQ"}) {
        SCOPED_TRACE(status);
        EXPECT_FALSE(compute_tax(status, 30000, 2).has_value());
    }
}

TEST(ComputeTax, TableKeepsItsInvariants) {
    // Each base is the tax at the bracket's start, so every schedule is
    // continuous at its thresholds.
    for (const RateSchedule& s : RATE_SCHEDULES) {
        SCOPED_TRACE(s.upper);
        EXPECT_NEAR(s.base_over_first, 0.15 * s.first_threshold, 0.005);
        EXPECT_NEAR(s.base_over_second, s.base_over_first + 0.28 * (s.second_threshold - s.first_threshold), 0.005);
        EXPECT_NEAR(s.tax_at_third, s.base_over_second + 0.33 * (s.third_threshold - s.second_threshold), 0.005);
    }
}

TEST(ComputeTax, OverflowIsAFault) {
    try {
        compute_tax("S", 3e38F, 1e38F);
        FAIL() << "expected an overflow fault";
    } catch (const Fault& f) {
        EXPECT_EQ(f.number, FAULT_OVERFLOW);
        EXPECT_EQ(f.location, LOCATION_TAX_CAP);
    }
}

}  // namespace
}  // namespace tax90
