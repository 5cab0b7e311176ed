// The worksheet screen, its filing-status field and the numeric field
// protocol, driven by the field table.
#include "estimator/worksheet_screen.hpp"

#include <algorithm>
#include <string>

#include "estimator/program_flow.hpp"

namespace tax90 {

namespace {

constexpr std::string_view ENTER = "\r";

constexpr std::array WORKSHEET_TEXTS = {
    ScreenText{1, 25, 15, "1990 INCOME TAX "},
    ScreenText{1, 55, 15, "By Vantreluscoda"},
    ScreenText{22, 2, 2, "F9 TO EXIT"},
    ScreenText{22, 19, 4, " Have your 1040ES instructions handy."},
    ScreenText{22, 61, 2, " F10 FOR ERROR"},
    ScreenText{17, 2, 14, "For Single press S                         "},
    ScreenText{18, 2, 14, "For Married Filing Jointly press J         "},
    ScreenText{19, 2, 14, "For Head of Household press HOH            "},
    ScreenText{20, 2, 14, "For Married Filing Separately press MFS    "},
    ScreenText{2, 2, 12, "(S),(J),(HOH),(MFS) return"},
    ScreenText{2, 40, 12, "12 Other taxes"},
    ScreenText{3, 2, 12, "Number of dependents"},
    ScreenText{3, 40, 12, "13a Total(line 10, 11, 12)"},
    ScreenText{4, 2, 12, "1 Expected Gross Income"},
    ScreenText{4, 40, 12, "13b Earned inc credit"},
    ScreenText{5, 2, 12, "2 Itemized deductions"},
    ScreenText{5, 40, 12, "13c Total (13a-13b)"},
    ScreenText{6, 2, 12, "3 Subtract line 2 from 1"},
    ScreenText{6, 40, 12, "14a Enter 90% of line 13c"},
    ScreenText{7, 2, 12, "4 Exemptions"},
    ScreenText{7, 40, 12, "14b Enter 1989 tax."},
    ScreenText{8, 2, 12, "5 TAXABLE"},
    ScreenText{8, 40, 12, "14c Enter smaller 14a or b"},
    ScreenText{9, 2, 12, "6 TAX"},
    ScreenText{9, 40, 12, "15 1990 tax to be withheld"},
    ScreenText{10, 2, 12, "7 Additional taxes"},
    ScreenText{10, 40, 12, "16 Balance(line 14-15)"},
    ScreenText{11, 2, 12, "8 Add 6 & 7"},
    ScreenText{12, 40, 12, "89 overpymt applied to 90"},
    ScreenText{12, 2, 12, "9 Credits(line 9 instr)"},
    ScreenText{13, 2, 12, "10 Subtract 9 from 8"},
    ScreenText{14, 2, 12, "11 Self-employment income"},
    ScreenText{15, 2, 12, "11 Self-employment tax"},
};

constexpr std::array HELP_ROWS = {17, 18, 19, 20};

void do_extra(Console& console, FieldExtra extra) {
    switch (extra) {
    case FieldExtra::none:
        break;
    case FieldExtra::standard_deduction_label:
        console.locate(5, 2);
        console.put_text("2 Standard deduction     ");
        console.end_line();
        break;
    case FieldExtra::itemized_label:
        console.locate(5, 2);
        console.put_text("2 Itemized deductions");
        console.end_line();
        break;
    case FieldExtra::clear_help_rows:
        blank_cells(console, 18, 2, 70);
        blank_cells(console, 19, 2, 70);
        break;
    }
}

}  // namespace

// clang-format off
const std::array<StandardDeduction, 4> STANDARD_DEDUCTIONS = {{
    {"S", "s", 3250},
    {"J", "j", 5450},
    {"HOH", "hoh", 4750},
    {"MFS", "mfs", 2725},
}};

using S = WorksheetStep;
using W = Worksheet;
using X = FieldExtra;
const std::array<NumberField, 12> NUMBER_FIELDS = {{
    {S::dependents,    &W::dependents,                   3, 30,  3, X::none, {{{2, 30, 5}, {3, 30, 8}}},  X::none, S::filing_status},
    {S::line1,         &W::line1_gross_income,           4, 30,  6, X::none, {{{3, 30, 8}, {4, 30, 8}}},  X::none, S::dependents},
    {S::line2,         &W::line2_itemized,               5, 30, 11, X::standard_deduction_label, {{{4, 30, 8}, {5, 30, 8}}}, X::none, S::line1},
    {S::line7,         &W::line7_additional_taxes,      10, 30,  9, X::none, {{{5, 30, 8}, {10, 30, 8}}}, X::itemized_label, S::line2},
    {S::line9,         &W::line9_credits,               12, 30,  6, X::none, {{{10, 30, 8}, {12, 30, 8}}}, X::none, S::line7},
    {S::line11_income, &W::line11_se_income,            14, 30,  5, X::none, {{{12, 30, 8}, {14, 30, 8}}}, X::none, S::line9},
    {S::line12,        &W::line12_other_taxes,           2, 70, 11, X::none, {{{14, 30, 8}, {2, 70, 8}}},  X::none, S::line11_income},
    {S::line13b,       &W::line13b_earned_income_credit, 4, 70,  6, X::none, {{{2, 70, 8}, {4, 70, 8}}},   X::none, S::line12},
    {S::line14b,       &W::line14b_prior_year_tax,       7, 70,  9, X::none, {{{4, 70, 8}, {7, 70, 8}}},   X::none, S::line13b},
    {S::line15,        &W::line15_withholding,           9, 70, 11, X::clear_help_rows, {{{7, 70, 8}, {9, 70, 8}}}, X::none, S::line14b},
    {S::overpayment,   &W::overpayment_applied,         12, 70,  5, X::none, {{{9, 70, 8}, {12, 70, 8}}},  X::none, S::line15},
    {S::pause,         &W::pause_answer,                17, 70, 14, X::none, {{{12, 70, 8}, {17, 70, 8}}}, X::none, S::overpayment},
}};
// clang-format on

void bind_text_soft_keys(Console& console) {
    console.define_soft_key(9, std::string("Q").append(ENTER));
    console.define_soft_key(10, std::string("E").append(ENTER));
}

void bind_number_soft_keys(Console& console) {
    console.define_soft_key(9, std::string("-1").append(ENTER));
    console.define_soft_key(10, std::string("-2").append(ENTER));
}

const StandardDeduction* find_standard_deduction(std::string_view filing_status) {
    for (const StandardDeduction& d : STANDARD_DEDUCTIONS)
        if (filing_status == d.upper || filing_status == d.lower) return &d;
    return nullptr;
}

AnswerKind classify_answer(Amount answer) {
    if (answer == ANSWER_BACK) return AnswerKind::back;
    if (answer == ANSWER_EXIT) return AnswerKind::exit;
    return AnswerKind::value;
}

Amount read_entry(Console& console, int row, int column, int colour) {
    console.locate(row, column);
    console.set_colour(colour, 0);
    return console.input_number();
}

void blank_cells(Console& console, int row, int column, int spaces) {
    console.locate(row, column);
    console.put_text(std::string(static_cast<std::size_t>(spaces), ' '));
    console.end_line();
}

void draw_worksheet_screen(Console& console) {
    console.clear_screen();
    draw_frame(console, WORKSHEET_FRAME);
    console.set_colour(15, 0);
    write_texts(console, WORKSHEET_TEXTS);
}

const NumberField& number_field(WorksheetStep step) {
    return *std::find_if(NUMBER_FIELDS.begin(), NUMBER_FIELDS.end(), [step](const NumberField& f) { return f.step == step; });
}

void read_filing_status(Console& console, Worksheet& worksheet) {
    for (;;) {
        bind_text_soft_keys(console);
        console.locate(2, 30);
        console.set_colour(9, 0);
        worksheet.filing_status = console.input_text();
        const std::string& answer = worksheet.filing_status;
        if (const StandardDeduction* d = find_standard_deduction(answer)) worksheet.standard_deduction = d->deduction;
        if (answer == "Q" || answer == "q") throw ProgramEnd{};
        if (answer == "E" || answer == "e") {
            blank_cells(console, 2, 30, 4);
            continue;
        }
        for (int row : HELP_ROWS) blank_cells(console, row, 2, 54);
        return;
    }
}

AnswerKind read_number_field(Console& console, Worksheet& worksheet, const NumberField& field) {
    if (field.step == WorksheetStep::dependents) bind_number_soft_keys(console);
    const Amount answer = read_entry(console, field.row, field.column, field.colour);
    worksheet.*field.member = answer;
    // Line 2 relabels row 5 only for an answer of 0; line 15 clears its
    // rows for every answer, the reserved ones included.
    if (field.before_checks != FieldExtra::standard_deduction_label || answer == 0) do_extra(console, field.before_checks);
    const AnswerKind kind = classify_answer(answer);
    if (kind == AnswerKind::back) {
        for (const BlankRun& run : field.blanked_on_back) blank_cells(console, run.row, run.column, run.spaces);
        do_extra(console, field.also_on_back);
    } else if (kind == AnswerKind::exit) {
        throw ProgramEnd{};
    }
    return kind;
}

}  // namespace tax90
