// The amended estimate screen: its frame and texts, entries 2a to 2c with
// their step-back table, lines 2d and the unpaid balance, the installment
// schedule and the closing Y/N question.
#include "estimator/amended_estimate.hpp"

#include <array>
#include <span>

#include "console/amount.hpp"
#include "estimator/installment_schedule.hpp"
#include "estimator/screen_toolkit.hpp"

namespace tax90 {

namespace {

// Everything from line 1 to the installment rows is shown in yellow; the
// title texts and the closing question in light red.
constexpr int AMENDED_COLOUR = YELLOW;
constexpr int TITLE_COLOUR = LIGHT_RED;
// The screen is cleared in magenta on black; only the blanks that nothing
// writes over afterwards (columns 79 and 80, rows 23 to 25) keep it.
constexpr int CLEAR_COLOUR = MAGENTA;
// Every amount and every entry of the screen stands at column 45.
constexpr int AMOUNT_COLUMN = 45;

constexpr std::array<ScreenText, 3> TITLE_TEXTS = {{
    {1, 30, TITLE_COLOUR, " AMENDED ESTIMATE "},
    {22, 5, TITLE_COLOUR, " F9 to EXIT "},
    {22, 60, TITLE_COLOUR, " F10 for ERROR "},
}};
constexpr std::array<ScreenText, 1> LINE1_TEXTS = {{{3, 3, AMENDED_COLOUR, "1 Amended Estimated Tax"}}};
constexpr std::array<ScreenText, 1> LINE2A_TEXTS = {{{4, 3, AMENDED_COLOUR, "2a 1989 Overpayment applied to date."}}};
constexpr std::array<ScreenText, 1> LINE2B_TEXTS = {{{5, 3, AMENDED_COLOUR, "b Estimated Payments to date. (Dollars)"}}};
constexpr std::array<ScreenText, 2> LINE2C_TEXTS = {{
    {6, 3, AMENDED_COLOUR, "c Withholding taxes yet to be"},
    {7, 3, AMENDED_COLOUR, "withheld by your employer."},
}};
constexpr std::array<ScreenText, 1> LINE2D_TEXTS = {{{8, 3, AMENDED_COLOUR, "d Add 2a+2b+2c."}}};
constexpr std::array<ScreenText, 1> BALANCE_TEXTS = {{{9, 3, AMENDED_COLOUR, "UNPAID BALANCE"}}};
constexpr std::array<ScreenText, 1> ANOTHER_TEXTS = {{{19, 3, TITLE_COLOUR, "WOULD YOU LIKE ANOTHER (Y/N)?"}}};

constexpr int LINE1_ROW = 3;
constexpr int LINE2D_ROW = 8;
constexpr int BALANCE_ROW = 9;

// The runs of spaces of a step back, counted from column 45 with the "? "
// prompt included; a longer answer keeps its tail on the screen.
constexpr std::array<BlankRun, 1> ENTRY_2A_BACK = {{{4, 45, 19}}};
constexpr std::array<BlankRun, 2> ENTRY_2B_BACK = {{{4, 45, 10}, {5, 45, 9}}};
constexpr std::array<BlankRun, 2> ENTRY_2C_BACK = {{{5, 45, 14}, {7, 45, 14}}};

struct AmendedEntry {
    std::span<const ScreenText> labels;
    Amount Worksheet::*member;
    int row;
    std::span<const BlankRun> blanked_on_back;
    std::size_t back_target;
};

constexpr std::size_t ENTRY_2A = 0;
constexpr std::size_t ENTRY_2B = 1;
constexpr std::size_t ENTRY_2C = 2;

constexpr std::array<AmendedEntry, 3> AMENDED_ENTRIES = {{
    {LINE2A_TEXTS, &Worksheet::amended_line2a_overpayment, 4, ENTRY_2A_BACK, ENTRY_2A},
    {LINE2B_TEXTS, &Worksheet::amended_line2b_estimated_payments, 5, ENTRY_2B_BACK, ENTRY_2A},
    {LINE2C_TEXTS, &Worksheet::amended_line2c_withholding, 7, ENTRY_2C_BACK, ENTRY_2B},
}};

// Lines 2d and the unpaid balance. 2d adds 2b to 2a, then 2c, in that
// order: with large amounts of opposite sign another order gives another
// total in single precision.
void show_balance(Console& console, Worksheet& worksheet) {
    const double total = (static_cast<double>(worksheet.amended_line2b_estimated_payments) +
                          static_cast<double>(worksheet.amended_line2a_overpayment)) +
                         static_cast<double>(worksheet.amended_line2c_withholding);
    worksheet.amended_line2d_total = store_amount(total, LOCATION_AMENDED_LINE2D);
    write_texts(console, LINE2D_TEXTS);
    print_amount(console, LINE2D_ROW, AMOUNT_COLUMN, worksheet.amended_line2d_total);

    write_texts(console, BALANCE_TEXTS);
    Amount balance =
        store_amount(static_cast<double>(worksheet.amended_line1_tax) - static_cast<double>(worksheet.amended_line2d_total),
                     LOCATION_UNPAID_BALANCE);
    // More paid than owed leaves nothing to pay, never a refund.
    if (balance < 0) balance = 0;
    worksheet.amended_unpaid_balance = balance;
    print_amount(console, BALANCE_ROW, AMOUNT_COLUMN, balance);
}

}  // namespace

PassOutcome run_amended_estimate(Console& console, Worksheet& worksheet) {
    // F9 and F10 keep typing -1 and -2 here, the date questions included.
    bind_number_soft_keys(console);
    console.set_colour(CLEAR_COLOUR, BLACK);
    console.clear_screen();
    draw_frame(console, AMENDED_FRAME);
    write_texts(console, TITLE_TEXTS);
    console.set_colour(AMENDED_COLOUR, BLACK);

    write_texts(console, LINE1_TEXTS);
    print_amount(console, LINE1_ROW, AMOUNT_COLUMN, worksheet.line6_tax);
    worksheet.amended_line1_tax = worksheet.line6_tax;

    std::size_t at = ENTRY_2A;
    bool write_labels = true;
    for (;;) {
        const AmendedEntry& entry = AMENDED_ENTRIES[at];
        // An entry reached by a step back is asked again at its place; its
        // labels are still on the screen.
        if (write_labels) write_texts(console, entry.labels);
        const Amount answer = read_entry(console, entry.row, AMOUNT_COLUMN, AMENDED_COLOUR);
        worksheet.*entry.member = answer;

        const AnswerKind kind = classify_answer(answer);
        if (kind == AnswerKind::back) {
            blank_cells(console, entry.blanked_on_back);
            at = entry.back_target;
            write_labels = false;
            continue;
        }
        if (kind == AnswerKind::exit) throw ProgramEnd{};
        if (at != ENTRY_2C) {
            ++at;
            write_labels = true;
            continue;
        }

        show_balance(console, worksheet);
        if (show_installments(console, worksheet) == InstallmentOutcome::rows_written) break;
        // Back from the second date question: 2c again, then 2d, the
        // balance and the questions are worked out and written anew.
        at = ENTRY_2C;
        write_labels = false;
    }

    write_texts(console, ANOTHER_TEXTS);
    for (;;) {
        // Nothing is echoed; the characters F9 and F10 type are ignored too.
        const KeyCode key = console.wait_key();
        if (key == 'Y' || key == 'y') return PassOutcome::another_pass;
        // Unlike the regular estimate's question, N leaves this screen up.
        if (key == 'N' || key == 'n') return PassOutcome::end_program;
    }
}

}  // namespace tax90
