// The worksheet pass as a walk over its steps, and the results each
// answer prints.
#include "estimator/regular_estimate.hpp"

#include "console/amount.hpp"
#include "estimator/amended_estimate.hpp"
#include "estimator/filing_status.hpp"
#include "estimator/rate_schedules.hpp"
#include "estimator/worksheet_screen.hpp"

namespace tax90 {

namespace {

// Results appear in the colour of the field answered last: no colour is
// set for them.

// Lines 2 to 6, printed after the line 2 answer.
void lines_2_to_6(Console& console, Worksheet& w) {
    // Printing the deduction needs both a recognised status and an answer of exactly 0; the
    // arithmetic below looks only at the sign of the answer.
    const bool recognised = find_standard_deduction(w.filing_status) != nullptr;
    if (w.line2_itemized == 0 && recognised) print_amount(console, 5, 30, w.standard_deduction);
    // A line 2 of 0 or less takes the standard deduction on top of it.
    const double deduction = w.line2_itemized > 0 ? 0.0 : static_cast<double>(w.standard_deduction);
    w.line3_after_deductions =
        store_amount((static_cast<double>(w.line1_gross_income) - w.line2_itemized) - deduction, LOCATION_LINE3);
    print_amount(console, 6, 30, w.line3_after_deductions);
    w.line5_taxable_income = store_amount(static_cast<double>(w.line3_after_deductions) - w.line4_exemptions, LOCATION_LINE5);
    print_amount(console, 7, 30, w.line4_exemptions);
    if (w.line5_taxable_income < 0) w.line5_taxable_income = 0;
    print_amount(console, 8, 30, w.line5_taxable_income);
    // An unrecognised status runs no schedule: line 6 keeps the run's last tax.
    if (const std::optional<Amount> tax = compute_tax(w.filing_status, w.line5_taxable_income, w.dependents)) w.line6_tax = *tax;
    print_amount(console, 9, 30, w.line6_tax);
}

// The results of one numeric field's value; returns the next step.
WorksheetStep results_of(Console& console, Worksheet& w, WorksheetStep step) {
    using S = WorksheetStep;
    // Each case stores what later cases read, so the arithmetic depends on the order of the steps
    // returned here.
    switch (step) {
    case S::dependents:
        w.line4_exemptions = store_amount(2050.0 * w.dependents, LOCATION_LINE4);
        return S::line1;
    case S::line1:
        return S::line2;
    case S::line2:
        lines_2_to_6(console, w);
        return S::regular_or_amended;
    case S::line7:
        w.line8_total = store_amount(static_cast<double>(w.line7_additional_taxes) + w.line6_tax, LOCATION_LINE8);
        print_amount(console, 11, 30, w.line8_total);
        return S::line9;
    case S::line9:
        w.line10_after_credits = store_amount(static_cast<double>(w.line8_total) - w.line9_credits, LOCATION_LINE10);
        print_amount(console, 13, 30, w.line10_after_credits);
        return S::line11_income;
    case S::line11_income: {
        const double income = w.line11_se_income;
        // The tax falls on the income less 7.65 percent of it: 10000 leaves 9235, and 15.3 percent
        // of that is 1412.955 before rounding to single precision.
        w.line11_se_tax = store_amount(0.153 * (income - 0.0765 * income), LOCATION_LINE11_SE_TAX);
        print_amount(console, 15, 30, w.line11_se_tax);
        return S::line12;
    }
    case S::line12:
        w.line13a_total = store_amount((static_cast<double>(w.line11_se_tax) + w.line12_other_taxes) + w.line10_after_credits,
                                       LOCATION_LINE13A);
        print_amount(console, 3, 70, w.line13a_total);
        return S::line13b;
    case S::line13b:
        w.line13c_total = store_amount(static_cast<double>(w.line13a_total) - w.line13b_earned_income_credit, LOCATION_LINE13C);
        print_amount(console, 5, 70, w.line13c_total);
        w.line14a_ninety_percent = store_amount(0.9 * w.line13c_total, LOCATION_LINE14A);
        print_amount(console, 6, 70, w.line14a_ninety_percent);
        return S::line14b;
    case S::line14b:
        w.line14c_smaller =
            w.line14b_prior_year_tax < w.line14a_ninety_percent ? w.line14b_prior_year_tax : w.line14a_ninety_percent;
        print_amount(console, 8, 70, w.line14c_smaller);
        return S::line15;
    case S::line15:
        w.line16_balance = store_amount(static_cast<double>(w.line14c_smaller) - w.line15_withholding, LOCATION_LINE16);
        // A balance of exactly 0 also needs no payment. This way out skips the overpayment field
        // and the pause, and amount_owed keeps what it held before.
        if (w.line16_balance <= 0) {
            print_at(console, 10, 70, "NO PYMT");
            return S::try_again;
        }
        print_amount(console, 10, 70, w.line16_balance);
        return S::overpayment;
    case S::overpayment:
        w.amount_owed = store_amount(static_cast<double>(w.line16_balance) - w.overpayment_applied, LOCATION_AMOUNT_OWED);
        print_at(console, 13, 40, "YOU OWE IRS");
        print_amount(console, 13, 70, w.amount_owed);
        // Set only after the amount is printed, so the result keeps the colour of the field
        // answered last.
        console.set_colour(YELLOW, BLACK);
        print_at(console, 17, 22, "Press <RETURN> at question mark");
        return S::pause;
    case S::pause:  // any value but -1 and -2 goes on
    default:
        return S::try_again;
    }
}

}  // namespace

EstimateChoice ask_regular_or_amended(Console& console) {
    for (;;) {
        // Inside the loop, so E binds the keys again as well as reprinting the prompt.
        bind_text_soft_keys(console);
        // In the current colour, the line 2 field's, over "7 Additional taxes".
        print_at(console, 10, 2, "(R)egular or (A)mended");
        console.locate(10, 30);
        KeyCode key = 0;
        // Keys without a meaning stay in this inner loop and reprint nothing. Q and A leave at
        // once; R and E drop out and are told apart below.
        do {
            key = console.wait_key();
            if (key == 'Q' || key == 'q') throw ProgramEnd{};
            if (key == 'A' || key == 'a') return EstimateChoice::amended;
        } while (key != 'R' && key != 'r' && key != 'E' && key != 'e');
        if (key == 'E' || key == 'e') continue;
        bind_number_soft_keys(console);
        // The prompt is 22 characters long and the new label 17, so without the blanks the
        // prompt's last letters would stay behind the label.
        blank_cells(console, BlankRun{10, 2, 38});
        console.set_colour(LIGHT_RED, BLACK);
        // Misspelt on purpose: this is the screen's own label for line 7
        // once R is chosen (the first drawing of row 10 spells it right).
        print_at(console, 10, 2, "7 Additonal taxes");
        return EstimateChoice::regular;
    }
}

// Walks the steps as a state machine: each answer yields the next step, and the pass ends only
// through the amended screen, the try-again question or an exception. The worksheet is not reset
// here, so values of an earlier pass remain until their step is answered again.
PassOutcome run_worksheet(Console& console, Worksheet& worksheet) {
    using S = WorksheetStep;
    draw_worksheet_screen(console);
    S step = S::filing_status;
    for (;;) {
        switch (step) {
        case S::filing_status:
            read_filing_status(console, worksheet);
            step = S::dependents;
            break;
        case S::regular_or_amended:
            // The amended screen asks its own closing question, so its outcome is returned
            // directly and the try-again step is passed over.
            if (ask_regular_or_amended(console) == EstimateChoice::amended) return run_amended_estimate(console, worksheet);
            step = S::line7;
            break;
        case S::try_again:
            return ask_try_again(console);
        default: {
            const NumberField& field = number_field(step);
            // A step back goes to the field's own target without running results_of, so nothing is
            // computed from that answer; the results that depend on the earlier field are worked
            // out again as the walk comes forward.
            step = read_number_field(console, worksheet, field) == AnswerKind::back ? field.back_target
                                                                                    : results_of(console, worksheet, step);
            break;
        }
        }
    }
}

}  // namespace tax90
