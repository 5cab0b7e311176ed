// The worksheet screen, its filing-status field and the numeric field
// protocol, driven by the field table.
#include "estimator/worksheet_screen.hpp"

#include <algorithm>
#include <string>

#include "estimator/filing_status.hpp"

namespace tax90 {

namespace {

// Runs the worksheet screen from tables of fixed texts, runs of spaces and numeric fields.
// number_field finds the row of a step, and read_number_field turns that row into an entry, a
// stored answer, an optional extra and either a result or ProgramEnd. The Worksheet is the shared
// state, and answers are written into it before they are checked, so a member can hold -1 or -2.
// Each reader handles one field and returns; going on to back_target is left to the caller.
constexpr std::array WORKSHEET_TEXTS = {
    ScreenText{1, 25, WHITE, "1990 INCOME TAX "},
    ScreenText{1, 55, WHITE, "By Vantreluscoda"},
    ScreenText{22, 2, GREEN, "F9 TO EXIT"},
    ScreenText{22, 19, RED, " Have your 1040ES instructions handy."},
    ScreenText{22, 61, GREEN, " F10 FOR ERROR"},
    ScreenText{17, 2, YELLOW, "For Single press S                         "},
    ScreenText{18, 2, YELLOW, "For Married Filing Jointly press J         "},
    ScreenText{19, 2, YELLOW, "For Head of Household press HOH            "},
    ScreenText{20, 2, YELLOW, "For Married Filing Separately press MFS    "},
    ScreenText{2, 2, LIGHT_RED, "(S),(J),(HOH),(MFS) return"},
    ScreenText{2, 40, LIGHT_RED, "12 Other taxes"},
    ScreenText{3, 2, LIGHT_RED, "Number of dependents"},
    ScreenText{3, 40, LIGHT_RED, "13a Total(line 10, 11, 12)"},
    ScreenText{4, 2, LIGHT_RED, "1 Expected Gross Income"},
    ScreenText{4, 40, LIGHT_RED, "13b Earned inc credit"},
    ScreenText{5, 2, LIGHT_RED, "2 Itemized deductions"},
    ScreenText{5, 40, LIGHT_RED, "13c Total (13a-13b)"},
    ScreenText{6, 2, LIGHT_RED, "3 Subtract line 2 from 1"},
    ScreenText{6, 40, LIGHT_RED, "14a Enter 90% of line 13c"},
    ScreenText{7, 2, LIGHT_RED, "4 Exemptions"},
    ScreenText{7, 40, LIGHT_RED, "14b Enter 1989 tax."},
    ScreenText{8, 2, LIGHT_RED, "5 TAXABLE"},
    ScreenText{8, 40, LIGHT_RED, "14c Enter smaller 14a or b"},
    ScreenText{9, 2, LIGHT_RED, "6 TAX"},
    ScreenText{9, 40, LIGHT_RED, "15 1990 tax to be withheld"},
    ScreenText{10, 2, LIGHT_RED, "7 Additional taxes"},
    ScreenText{10, 40, LIGHT_RED, "16 Balance(line 14-15)"},
    ScreenText{11, 2, LIGHT_RED, "8 Add 6 & 7"},
    // The 1989 overpayment applied to 1990, abbreviated as the screen has it.
    ScreenText{12, 40, LIGHT_RED, "89 overpymt applied to 90"},
    ScreenText{12, 2, LIGHT_RED, "9 Credits(line 9 instr)"},
    ScreenText{13, 2, LIGHT_RED, "10 Subtract 9 from 8"},
    ScreenText{14, 2, LIGHT_RED, "11 Self-employment income"},
    ScreenText{15, 2, LIGHT_RED, "11 Self-employment tax"},
};

// The filing-status help, blanked once the status is answered.
constexpr std::array<BlankRun, 4> HELP_ROWS = {{{17, 2, 54}, {18, 2, 54}, {19, 2, 54}, {20, 2, 54}}};
// Every answer to line 15 blanks columns 2 to 71 of rows 18 and 19.
constexpr std::array<BlankRun, 2> CLEARED_BY_LINE15 = {{{18, 2, 70}, {19, 2, 70}}};

// Both labels start at row 5, column 2 and overwrite each other. They take the current colour,
// which read_entry last set to that of the field, not the light red of the first drawing.
void do_extra(Console& console, FieldExtra extra) {
    switch (extra) {
    case FieldExtra::none:
        break;
    case FieldExtra::standard_deduction_label:
        // The trailing spaces matter: this label has 20 characters and the itemized one 21, so
        // without them its final "s" would stay in column 22.
        print_at(console, 5, 2, "2 Standard deduction     ");
        break;
    case FieldExtra::itemized_label:
        print_at(console, 5, 2, "2 Itemized deductions");
        break;
    case FieldExtra::clear_help_rows:
        blank_cells(console, CLEARED_BY_LINE15);
        break;
    }
}

}  // namespace

// clang-format off
using S = WorksheetStep;
using W = Worksheet;
using X = FieldExtra;
// Rows follow the forward order of WorksheetStep, without filing_status, regular_or_amended and
// try_again, which have no numeric entry here. For example, -2 at line7 blanks column 30 onwards
// in rows 5 and 10, restores the itemized label and names line2 as the target, passing over
// regular_or_amended. When a field is added or moved, the blanked cells and the target of the row
// after it must change too.
const std::array<NumberField, 12> NUMBER_FIELDS = {{
    // step, member, entry cell, colour, before the checks, blanked on a step back (the
    // target's cell, then its own), also on a step back, back target
    {S::dependents,    &W::dependents,                   3, 30,  CYAN,       X::none,                     {{{2, 30, 5}, {3, 30, 8}}},   X::none,           S::filing_status},
    {S::line1,         &W::line1_gross_income,           4, 30,  BROWN,      X::none,                     {{{3, 30, 8}, {4, 30, 8}}},   X::none,           S::dependents},
    {S::line2,         &W::line2_itemized,               5, 30,  LIGHT_CYAN, X::standard_deduction_label, {{{4, 30, 8}, {5, 30, 8}}},   X::none,           S::line1},
    {S::line7,         &W::line7_additional_taxes,       10, 30, LIGHT_BLUE, X::none,                     {{{5, 30, 8}, {10, 30, 8}}},  X::itemized_label, S::line2},
    {S::line9,         &W::line9_credits,                12, 30, BROWN,      X::none,                     {{{10, 30, 8}, {12, 30, 8}}}, X::none,           S::line7},
    {S::line11_income, &W::line11_se_income,             14, 30, MAGENTA,    X::none,                     {{{12, 30, 8}, {14, 30, 8}}}, X::none,           S::line9},
    {S::line12,        &W::line12_other_taxes,           2, 70,  LIGHT_CYAN, X::none,                     {{{14, 30, 8}, {2, 70, 8}}},  X::none,           S::line11_income},
    {S::line13b,       &W::line13b_earned_income_credit, 4, 70,  BROWN,      X::none,                     {{{2, 70, 8}, {4, 70, 8}}},   X::none,           S::line12},
    {S::line14b,       &W::line14b_prior_year_tax,       7, 70,  LIGHT_BLUE, X::none,                     {{{4, 70, 8}, {7, 70, 8}}},   X::none,           S::line13b},
    {S::line15,        &W::line15_withholding,           9, 70,  LIGHT_CYAN, X::clear_help_rows,          {{{7, 70, 8}, {9, 70, 8}}},   X::none,           S::line14b},
    {S::overpayment,   &W::overpayment_applied,          12, 70, MAGENTA,    X::none,                     {{{9, 70, 8}, {12, 70, 8}}},  X::none,           S::line15},
    {S::pause,         &W::pause_answer,                 17, 70, YELLOW,     X::none,                     {{{12, 70, 8}, {17, 70, 8}}}, X::none,           S::overpayment},
}};
// clang-format on

void draw_worksheet_screen(Console& console) {
    console.clear_screen();
    draw_frame(console, WORKSHEET_FRAME);
    console.set_colour(WHITE, BLACK);
    // The texts come after the frame because some share its rows: 1 top, 20 side and 1 bottom row
    // make 22, and the title stands in row 1 and the hints in row 22. Drawn the other way round,
    // the frame would overwrite them.
    write_texts(console, WORKSHEET_TEXTS);
}

const NumberField& number_field(WorksheetStep step) {
    // A step without a row, such as filing_status, would make find_if return end(), which must not
    // be dereferenced. The reference points into the table itself, so it stays valid while the
    // program runs.
    return *std::find_if(NUMBER_FIELDS.begin(), NUMBER_FIELDS.end(), [step](const NumberField& f) { return f.step == step; });
}

void read_filing_status(Console& console, Worksheet& worksheet) {
    for (;;) {
        // Bound again on each round, since a step back from the dependents field arrives here with
        // F9 and F10 still typing -1 and -2.
        bind_text_soft_keys(console);
        console.locate(2, 30);
        console.set_colour(LIGHT_BLUE, BLACK);
        // The answer is stored before it is looked at, so "Q", "E" or an unknown status also
        // replaces the previous one.
        worksheet.filing_status = console.input_text();
        const std::string& answer = worksheet.filing_status;
        // An answer that is not found leaves standard_deduction as it was: 0 at first, or the
        // figure of an earlier answer.
        if (const StandardDeduction* row = find_standard_deduction(answer)) worksheet.standard_deduction = row->deduction;
        if (answer == "Q" || answer == "q") throw ProgramEnd{};
        if (answer == "E" || answer == "e") {
            // Four spaces cover the prompt and the letter, "? E". The step back from dependents
            // blanks five here, because the longest statuses, as in "? HOH", take five.
            blank_cells(console, BlankRun{2, 30, 4});
            continue;
        }
        // Each run covers columns 2 to 55, which leaves the frame's sides in columns 1 and 79
        // standing.
        blank_cells(console, HELP_ROWS);
        return;
    }
}

AnswerKind read_number_field(Console& console, Worksheet& worksheet, const NumberField& field) {
    // A binding lasts until it is replaced, and the filing-status field leaves "Q" and "E" bound.
    // The other numeric fields use the keys as they find them.
    if (field.step == WorksheetStep::dependents) bind_number_soft_keys(console);
    const Amount answer = read_entry(console, field.row, field.column, field.colour);
    // The member pointer of the table row picks the Worksheet value, so one function serves all
    // the fields. A reserved answer is stored as well and stays there until the field is read
    // again.
    worksheet.*field.member = answer;
    // Line 2 relabels row 5 only for an answer of 0; line 15 clears its
    // rows for every answer, the reserved ones included.
    if (field.before_checks != FieldExtra::standard_deduction_label || answer == 0) do_extra(console, field.before_checks);
    const AnswerKind kind = classify_answer(answer);
    if (kind == AnswerKind::back) {
        // Only the screen is wiped: the target's member keeps its old value until that field is
        // read again.
        blank_cells(console, field.blanked_on_back);
        do_extra(console, field.also_on_back);
    } else if (kind == AnswerKind::exit) {
        // The -1 just stored stays in the worksheet, and the caller sees no return value, so
        // AnswerKind::exit is never returned.
        throw ProgramEnd{};
    }
    return kind;
}

}  // namespace tax90
