// The run's worksheet: every entered and derived value, created once with
// every number 0 and an empty filing status and never reset between passes.
#pragma once

#include <string>

#include "console/amount.hpp"

namespace tax90 {

// Numeric answers reserved for leaving the program and for stepping back,
// compared with the typed number by exact equality.
inline constexpr Amount ANSWER_EXIT = -1.0F;
inline constexpr Amount ANSWER_BACK = -2.0F;

struct Worksheet {
    std::string filing_status;
    Amount standard_deduction = 0;
    Amount dependents = 0;
    Amount line1_gross_income = 0;
    Amount line2_itemized = 0;
    Amount line3_after_deductions = 0;
    Amount line4_exemptions = 0;
    Amount line5_taxable_income = 0;
    Amount line6_tax = 0;
    Amount line7_additional_taxes = 0;
    Amount line8_total = 0;
    Amount line9_credits = 0;
    Amount line10_after_credits = 0;
    Amount line11_se_income = 0;
    Amount line11_se_tax = 0;
    Amount line12_other_taxes = 0;
    Amount line13a_total = 0;
    Amount line13b_earned_income_credit = 0;
    Amount line13c_total = 0;
    Amount line14a_ninety_percent = 0;
    Amount line14b_prior_year_tax = 0;
    Amount line14c_smaller = 0;
    Amount line15_withholding = 0;
    Amount line16_balance = 0;
    Amount overpayment_applied = 0;
    Amount amount_owed = 0;
    Amount pause_answer = 0;

    // The amended estimate.
    Amount amended_line1_tax = 0;
    Amount amended_line2a_overpayment = 0;
    Amount amended_line2b_estimated_payments = 0;
    Amount amended_line2c_withholding = 0;
    Amount amended_line2d_total = 0;
    Amount amended_unpaid_balance = 0;
    // The installment schedule.
    Amount amended_date_answer = 0;
    Amount amended_installment = 0;
};

}  // namespace tax90
