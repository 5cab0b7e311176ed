// The date questions and the installment tables, driven by the two tables
// below; the chain of questions moves down on a non-choosing answer and up
// on a step back.
#include "estimator/installment_schedule.hpp"

#include <array>
#include <optional>
#include <span>

#include "console/amount.hpp"
#include "estimator/worksheet_screen.hpp"

namespace tax90 {

namespace {

// The amended screen's colour, in force for everything of the schedule.
constexpr int SCHEDULE_COLOUR = YELLOW;
constexpr int ANSWER_COLUMN = 45;
constexpr int DATE_COLUMN = 3;

struct DateRow {
    int row;
    std::string_view date;
};

// One table of installment rows and the rows blanked before it.
struct InstallmentTable {
    std::span<const BlankRun> cleared_first;
    std::span<const DateRow> rows;
};

// The four-row and three-row tables first blank rows 15 to 18, so the
// three-row table leaves row 15 empty; the shorter tables blank nothing.
constexpr std::array<BlankRun, 4> ROWS_15_TO_18 = {{{15, 3, 75}, {16, 3, 75}, {17, 3, 75}, {18, 3, 75}}};

// "JUNE 15 " and "SEPT 15 " keep their trailing space in the longer tables;
// the two-row table's "SEPT 15" has none.
constexpr std::array<DateRow, 4> FOUR_DATES = {{{15, "APRIL 16"}, {16, "JUNE 15 "}, {17, "SEPT 15 "}, {18, "JAN 15, 1991"}}};
constexpr std::array<DateRow, 3> THREE_DATES = {{{16, "JUNE 15 "}, {17, "SEPT 15 "}, {18, "JAN 15, 1991"}}};
constexpr std::array<DateRow, 2> TWO_DATES = {{{16, "SEPT 15"}, {17, "JAN 15, 1991"}}};
constexpr std::array<DateRow, 1> ONE_DATE = {{{17, "JAN 15, 1991"}}};

constexpr InstallmentTable FOUR_INSTALLMENTS{ROWS_15_TO_18, FOUR_DATES};
constexpr InstallmentTable THREE_INSTALLMENTS{ROWS_15_TO_18, THREE_DATES};
constexpr InstallmentTable TWO_INSTALLMENTS{{}, TWO_DATES};
constexpr InstallmentTable ONE_INSTALLMENT{{}, ONE_DATE};

// The question texts, with their trailing spaces: each later question is
// written over the rows of the one before without clearing them.
constexpr std::array<ScreenText, 2> QUESTION1_TEXTS = {{
    {10, 3, SCHEDULE_COLOUR, "If today's date is before Apr 16"},
    {11, 3, SCHEDULE_COLOUR, "Press 4, if not press return.     "},
}};
constexpr std::array<ScreenText, 3> QUESTION2_TEXTS = {{
    {10, 3, SCHEDULE_COLOUR, "If today's date is after Apr 16 "},
    {11, 3, SCHEDULE_COLOUR, "and before June 16, press 3,   "},
    {12, 3, SCHEDULE_COLOUR, "otherwise press return."},
}};
constexpr std::array<ScreenText, 3> QUESTION3_TEXTS = {{
    {13, 3, SCHEDULE_COLOUR, "If today's date is after June 16"},
    {14, 3, SCHEDULE_COLOUR, "and before Sept 16, press 2,"},
    {15, 3, SCHEDULE_COLOUR, "otherwise press return."},
}};
constexpr std::array<ScreenText, 3> QUESTION4_TEXTS = {{
    // "Sept 15" (not 16) and "Jan 15, 1990" (the January 1991 payment) are
    // the question's own wording, kept as it stands.
    {13, 3, SCHEDULE_COLOUR, "If today's date is after Sept 15"},
    {14, 3, SCHEDULE_COLOUR, "and before Jan 15, 1990 press 1,"},
    {15, 3, SCHEDULE_COLOUR, "otherwise press return"},
}};

// The runs of spaces of a step back. Question 1's second run blanks the 2c
// answer of the amended screen on row 7 (its value stays); question 4's
// second run lands on row 18, where nothing of the chain stands.
constexpr std::array<BlankRun, 2> QUESTION1_BACK = {{{11, 45, 25}, {7, 45, 31}}};
constexpr std::array<BlankRun, 2> QUESTION2_BACK = {{{11, 45, 10}, {12, 45, 10}}};
constexpr std::array<BlankRun, 2> QUESTION3_BACK = {{{12, 45, 10}, {15, 45, 10}}};
constexpr std::array<BlankRun, 2> QUESTION4_BACK = {{{15, 45, 9}, {18, 45, 9}}};

struct DateQuestion {
    std::span<const ScreenText> texts;
    int answer_row;
    // The answer that chooses the table, compared exactly (4.0 chooses, 4.5
    // does not); at the last question every answer but Return's 0 chooses.
    Amount chooses;
    bool any_answer_chooses;
    const InstallmentTable* table;
    std::span<const BlankRun> blanked_on_back;
    // The question a step back asks again; none for question 2, whose step
    // back leaves the chain for entry 2c of the amended screen.
    std::optional<std::size_t> back_to;
};

constexpr std::array<DateQuestion, 4> DATE_QUESTIONS = {{
    {QUESTION1_TEXTS, 11, 4, false, &FOUR_INSTALLMENTS, QUESTION1_BACK, 0},
    {QUESTION2_TEXTS, 12, 3, false, &THREE_INSTALLMENTS, QUESTION2_BACK, std::nullopt},
    {QUESTION3_TEXTS, 15, 2, false, &TWO_INSTALLMENTS, QUESTION3_BACK, 1},
    {QUESTION4_TEXTS, 15, 0, true, &ONE_INSTALLMENT, QUESTION4_BACK, 2},
}};

bool chooses_table(const DateQuestion& question, Amount answer) {
    return question.any_answer_chooses ? answer != 0 : answer == question.chooses;
}

// The answer that chose the table is its divisor (4, 3, 2, or whatever was
// answered at the last question). The quotient is worked out before any
// row is touched, so a fault leaves the questions on the screen.
void write_installments(Console& console, Worksheet& worksheet, const InstallmentTable& table, Amount divisor) {
    const double quotient =
        checked_divide(static_cast<double>(worksheet.amended_unpaid_balance), static_cast<double>(divisor), LOCATION_INSTALLMENT);
    Amount installment = store_amount(quotient, LOCATION_INSTALLMENT);
    // A negative answer at the last question would show a negative payment.
    if (installment < 0) installment = 0;
    worksheet.amended_installment = installment;

    blank_cells(console, table.cleared_first);
    for (const DateRow& date : table.rows) {
        print_at(console, date.row, DATE_COLUMN, date.date);
        print_amount(console, date.row, ANSWER_COLUMN, installment);
    }
}

}  // namespace

InstallmentOutcome show_installments(Console& console, Worksheet& worksheet) {
    std::size_t at = 0;
    bool write_question = true;
    for (;;) {
        const DateQuestion& question = DATE_QUESTIONS[at];
        // A question reached by a step back is asked under whatever texts its
        // rows show; only moving down the chain writes texts.
        if (write_question) write_texts(console, question.texts);
        const Amount answer = read_entry(console, question.answer_row, ANSWER_COLUMN, SCHEDULE_COLOUR);
        worksheet.amended_date_answer = answer;

        switch (classify_answer(answer)) {
        case AnswerKind::back:
            blank_cells(console, question.blanked_on_back);
            if (!question.back_to) return InstallmentOutcome::back;
            at = *question.back_to;
            write_question = false;
            continue;
        case AnswerKind::exit:
            throw ProgramEnd{};
        case AnswerKind::value:
            break;
        }

        if (chooses_table(question, answer)) {
            write_installments(console, worksheet, *question.table, answer);
            return InstallmentOutcome::rows_written;
        }
        // Return at the last question: no installment date is still ahead,
        // so no row is written and the screen goes on to its last question.
        // It must not reach the division.
        if (at + 1 == DATE_QUESTIONS.size()) return InstallmentOutcome::rows_written;
        ++at;
        write_question = true;
    }
}

}  // namespace tax90
