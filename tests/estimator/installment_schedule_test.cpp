// The date questions and installment tables on their own, on a console set
// up as the amended screen leaves it: which answer chooses which rows, the
// amounts, the texts left standing, and the step back from every question.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "estimator/installment_schedule.hpp"
#include "estimator/worksheet_screen.hpp"
#include "support/scripted_keys.hpp"

namespace tax90 {
namespace {

using test::F10;
using test::F9;

using test::Step;

// The answer padded with filler to 29 characters, so that its echo after
// the "? " prompt covers columns 45 to 75 and every run of spaces written
// over it shows its exact width.
std::string long_answer(std::string answer, char filler) { return answer + std::string(29 - answer.size(), filler); }

// Columns 3 to 52 of an installment row: the date at column 3, the amount
// at column 45, nothing else on the row.
std::string dated(std::string date, std::string amount) { return date + std::string(42 - date.size(), ' ') + amount; }

const std::string EMPTY_ROW(50, ' ');

struct Schedule : test::ScriptedConsole {
    Worksheet worksheet;
    std::optional<InstallmentOutcome> outcome;  // none when the program ended

    // The amended screen has bound F9 and F10, set yellow, and shows a 2c
    // answer on row 7 (with a tail to column 77) that question 1's step
    // back blanks.
    explicit Schedule(Amount balance = 1000) {
        worksheet.amended_unpaid_balance = balance;
        bind_number_soft_keys(console);
        console.set_colour(14, 0);
        console.locate(7, 45);
        console.put_text("? 1500" + std::string(27, 'c'));
        console.end_line();
    }
    void script(const std::vector<Step>& steps) { keys.play(steps); }
    bool ended = false;  // the schedule ended the program (ProgramEnd)
    // True when the schedule waited past the script.
    bool run() {
        try {
            outcome = show_installments(console, worksheet);
            return false;
        } catch (const ProgramEnd&) {
            ended = true;
            return false;
        } catch (const test::ScriptExhausted&) {
            return true;
        }
    }
    std::pair<int, int> cursor() const { return {console.screen().row(), console.screen().column()}; }
};

TEST(InstallmentSchedule, EachAnswerChoosesItsRowsAndAmount) {
    struct Case {
        const char* why;
        Amount balance;
        std::vector<Step> answers;
        Amount installment;
        Amount last_answer;
        std::string rows[4];  // columns 3 to 52 of rows 15 to 18
    };
    const std::string q3_row15 = "otherwise press return." + std::string(19, ' ');
    const Case cases[] = {
        {"4 at question 1: four rows of a quarter",
         1000,
         {"4"},
         250,
         4,
         {dated("APRIL 16", "    $250"), dated("JUNE 15 ", "    $250"), dated("SEPT 15 ", "    $250"),
          dated("JAN 15, 1991", "    $250")}},
        {"4.0 is exactly 4",
         1000,
         {"4.0"},
         250,
         4,
         {dated("APRIL 16", "    $250"), dated("JUNE 15 ", "    $250"), dated("SEPT 15 ", "    $250"),
          dated("JAN 15, 1991", "    $250")}},
        {"Return, then 3 at question 2: three rows of a third, row 15 blank",
         1000,
         {"", "3"},
         333.333343505859375F,
         3,
         {EMPTY_ROW, dated("JUNE 15 ", "    $333"), dated("SEPT 15 ", "    $333"), dated("JAN 15, 1991", "    $333")}},
        {"2 at question 3: two rows of a half, question 3 stays on row 15",
         1000,
         {"", "", "2"},
         500,
         2,
         {q3_row15 + "? 2     ", dated("SEPT 15", "    $500"), dated("JAN 15, 1991", "    $500"), EMPTY_ROW}},
        {"1 at question 4: the whole balance on row 17",
         1000,
         {"", "", "", "1"},
         1000,
         1,
         {q3_row15 + "? 1     ", EMPTY_ROW, dated("JAN 15, 1991", "  $1,000"), EMPTY_ROW}},
        {"5 at question 4: a fifth on one row",
         1000,
         {"", "", "", "5"},
         200,
         5,
         {q3_row15 + "? 5     ", EMPTY_ROW, dated("JAN 15, 1991", "    $200"), EMPTY_ROW}},
        {"-3 at question 4: a negative quotient shows as 0",
         1000,
         {"", "", "", "-3"},
         0,
         -3,
         {q3_row15 + "? -3    ", EMPTY_ROW, dated("JAN 15, 1991", "      $0"), EMPTY_ROW}},
        {"4.5, 3.5 and 2.5 choose nothing; 4 at question 4 is one row of a quarter (over 2.5's tail)",
         1000,
         {"4.5", "3.5", "2.5", "4"},
         250,
         4,
         {q3_row15 + "? 4.5   ", EMPTY_ROW, dated("JAN 15, 1991", "    $250"), EMPTY_ROW}},
        {"a balance of 0 shows 0 on every row",
         0,
         {"4"},
         0,
         4,
         {dated("APRIL 16", "      $0"), dated("JUNE 15 ", "      $0"), dated("SEPT 15 ", "      $0"),
          dated("JAN 15, 1991", "      $0")}},
        {"a balance of 0 over a negative answer is 0, not $-0",
         0,
         {"", "", "", "-3"},
         0,
         -3,
         {q3_row15 + "? -3    ", EMPTY_ROW, dated("JAN 15, 1991", "      $0"), EMPTY_ROW}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Schedule s(c.balance);
        s.script(c.answers);
        ASSERT_FALSE(s.run());
        EXPECT_EQ(s.outcome, InstallmentOutcome::rows_written);
        EXPECT_EQ(s.worksheet.amended_installment, c.installment);
        EXPECT_EQ(s.worksheet.amended_date_answer, c.last_answer);
        for (int row = 15; row <= 18; ++row) {
            const std::string& expected = c.rows[row - 15];
            EXPECT_EQ(s.text(row, 3, 50), expected) << "row " << row;
            if (expected.find('$') != std::string::npos) {
                EXPECT_EQ(s.console.screen().cell(row, 3).colour.foreground, 14) << "row " << row;
                EXPECT_EQ(s.console.screen().cell(row, 45).colour.foreground, 14) << "row " << row;
            }
        }
        EXPECT_EQ(s.worksheet.amended_unpaid_balance, c.balance) << "the balance is only read";
    }
}

TEST(InstallmentSchedule, ReturnAtQuestion4WritesNoRowAndEndsAsRowsWritten) {
    // Dividing by this 0 would stop the program with the division fault.
    Schedule s;
    s.script({"", "", "", ""});
    ASSERT_FALSE(s.run());
    EXPECT_EQ(s.outcome, InstallmentOutcome::rows_written);
    EXPECT_EQ(s.worksheet.amended_date_answer, 0);
    EXPECT_EQ(s.text(15, 3, 50), "otherwise press return." + std::string(19, ' ') + "?       ");
    for (int row = 16; row <= 18; ++row) EXPECT_EQ(s.text(row, 3, 50), EMPTY_ROW) << "row " << row;
}

TEST(InstallmentSchedule, QuestionTextsAreWrittenOverTheOnesBefore) {
    // Columns 3 to 46: the text, then what stands at the answer column.
    auto row = [](std::string text, std::string at45) { return text + std::string(42 - text.size(), ' ') + at45; };
    {
        SCOPED_TRACE("waiting at question 1");
        Schedule s;
        ASSERT_TRUE(s.run());
        EXPECT_EQ(s.text(10, 3, 44), row("If today's date is before Apr 16", "  "));
        EXPECT_EQ(s.text(11, 3, 44), row("Press 4, if not press return.     ", "? "));
        EXPECT_EQ(s.console.screen().cell(10, 3).colour.foreground, 14);
        EXPECT_EQ(s.cursor(), std::make_pair(11, 47));
    }
    {
        SCOPED_TRACE("waiting at question 4");
        Schedule s;
        s.script({"", "", ""});
        ASSERT_TRUE(s.run());
        EXPECT_EQ(s.text(10, 3, 44), row("If today's date is after Apr 16 ", "  "));
        EXPECT_EQ(s.text(11, 3, 44), row("and before June 16, press 3,   ", "? ")) << "question 1's Return stays";
        EXPECT_EQ(s.text(12, 3, 44), row("otherwise press return.", "? "));
        EXPECT_EQ(s.text(13, 3, 44), row("If today's date is after Sept 15", "  "));
        EXPECT_EQ(s.text(14, 3, 44), row("and before Jan 15, 1990 press 1,", "  "));
        EXPECT_EQ(s.text(15, 3, 44), row("otherwise press return.", "? "))
            << "question 3's full stop outlasts question 4's shorter text";
        for (int r = 10; r <= 15; ++r) EXPECT_EQ(s.console.screen().cell(r, 3).colour.foreground, 14) << "row " << r;
        EXPECT_EQ(s.cursor(), std::make_pair(15, 47));
    }
}

TEST(InstallmentSchedule, StepBackFromEachQuestion) {
    struct Case {
        const char* why;
        std::vector<Step> answers;                      // the last one reads as -2
        bool waits;                                     // asks a question again (or leaves with `back`)
        std::pair<int, int> cursor;                     // where the question asked again waits
        std::vector<std::pair<int, std::string>> rows;  // columns 45 to 77
    };
    const std::string q = long_answer("", 'q');  // reads as 0
    const std::string back = long_answer("-2", 'Z');
    const Case cases[] = {
        {"question 1: 25 spaces over its answer, 31 over 2c's, asks question 1 again",
         {back},
         true,
         {11, 47},
         {{11, "? " + std::string(23, ' ') + std::string(6, 'Z') + "  "}, {7, std::string(31, ' ') + "cc"}}},
        {"question 2: 10 spaces over the answers of questions 1 and 2, then out to 2c",
         {q, back},
         false,
         {},
         {{11, std::string(10, ' ') + std::string(21, 'q') + "  "},
          {12, std::string(10, ' ') + std::string(21, 'Z') + "  "},
          {7, "? 1500" + std::string(27, 'c')}}},
        {"question 3: 10 spaces over the answers of questions 2 and 3, asks question 2 again",
         {q, q, back},
         true,
         {12, 47},
         {{12, "? " + std::string(8, ' ') + std::string(21, 'q') + "  "},
          {15, std::string(10, ' ') + std::string(21, 'Z') + "  "},
          {11, "? " + std::string(29, 'q') + "  "}}},
        {"question 4: 9 spaces over its answer, asks question 3 again",
         {q, q, q, back},
         true,
         {15, 47},
         {{15, "? " + std::string(7, ' ') + std::string(22, 'Z') + "  "}, {12, "? " + std::string(29, 'q') + "  "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Schedule s;
        s.script(c.answers);
        ASSERT_EQ(s.run(), c.waits);
        if (c.waits) {
            EXPECT_EQ(s.cursor(), c.cursor);
        } else {
            EXPECT_EQ(s.outcome, InstallmentOutcome::back);
        }
        for (const auto& [row, text] : c.rows) EXPECT_EQ(s.text(row, 45, 33), text) << "row " << row;
        EXPECT_EQ(s.worksheet.amended_date_answer, ANSWER_BACK);
    }
}

TEST(InstallmentSchedule, StepsBackWithF10UnderTheTextsLeftStanding) {
    // Down to question 4, F10 twice back up to question 2, then 3 there: the
    // three-row table clears question 3's answer (echoed to column 77) from
    // row 15, and rows 13 and 14 keep the texts of question 4.
    Schedule s;
    s.script({"", "", std::string(31, 'q'), F10, F10, "3"});
    ASSERT_FALSE(s.run());
    EXPECT_EQ(s.outcome, InstallmentOutcome::rows_written);
    EXPECT_EQ(s.text(13, 3, 32), "If today's date is after Sept 15");
    EXPECT_EQ(s.text(14, 3, 32), "and before Jan 15, 1990 press 1,");
    EXPECT_EQ(s.text(15, 3, 75), std::string(75, ' '));
    EXPECT_EQ(s.text(16, 3, 50), dated("JUNE 15 ", "    $333"));
    EXPECT_EQ(s.text(18, 3, 50), dated("JAN 15, 1991", "    $333"));
}

TEST(InstallmentSchedule, F9AtEveryQuestionEndsTheProgram) {
    const std::vector<Step> before[] = {{}, {""}, {"", ""}, {"", "", ""}};
    for (const auto& answers : before) {
        SCOPED_TRACE(answers.size() + 1);
        Schedule s;
        s.script(answers);
        s.keys.press(F9);
        ASSERT_FALSE(s.run());
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(s.worksheet.amended_date_answer, ANSWER_EXIT);
        for (int row = 16; row <= 18; ++row) EXPECT_EQ(s.text(row, 3, 50), EMPTY_ROW) << "no table, row " << row;
    }
}

TEST(InstallmentSchedule, QuotientBeyondSinglePrecisionStopsBeforeAnyRowIsWritten) {
    Schedule s(1e38F);
    s.script({"", "", "", "0.001"});
    try {
        s.run();
        ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
        EXPECT_EQ(fault.number, FAULT_OVERFLOW);
        EXPECT_EQ(fault.location, LOCATION_INSTALLMENT);
    }
    EXPECT_EQ(s.text(17, 3, 50), EMPTY_ROW);
}

}  // namespace
}  // namespace tax90
