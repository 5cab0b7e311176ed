// The amended estimate screen driven by scripted keys and read back from the
// screen model: its frame and texts, lines 1 to 2d and the unpaid balance,
// the step back from every entry, F9 everywhere, the way back from the date
// questions, the closing Y/N question and a second visit.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "estimator/amended_estimate.hpp"
#include "estimator/installment_schedule.hpp"
#include "support/scripted_keys.hpp"

namespace tax90 {
namespace {

using test::F10;
using test::F9;

using test::Step;

// 5000 of line 6 less (1500 + 1000) + 1500 leaves an unpaid balance of 1000.
const std::vector<Step> ENTRIES = {"1000", "1500", "1500"};

// The answer padded with filler to 29 characters, so that its echo after
// the "? " prompt covers columns 45 to 75 and every run of spaces written
// over it shows its exact width.
std::string long_answer(std::string answer, char filler) { return answer + std::string(29 - answer.size(), filler); }

// One pass of the screen under test: the worksheet it reads and fills, plus the console and key
// script of ScriptedConsole. A test queues keys with script(), calls run(), then reads cells,
// colours, cursor and worksheet. None of this is reset between runs, so a second script() and
// run() on the same object acts as a return visit to the screen.
struct Amended : test::ScriptedConsole {
    Worksheet worksheet;
    PassOutcome outcome{};

    // The default of 5000 belongs with ENTRIES: together they give 2d = 4000, a balance of 1000
    // and four installments of 250.
    explicit Amended(Amount line6_tax = 5000) { worksheet.line6_tax = line6_tax; }
    void script(const std::vector<Step>& steps) { keys.play(steps); }
    // True when the screen waited past the script; ProgramEnd and Fault go
    // through to the test.
    bool run() {
        // A read past the last scripted key throws ScriptExhausted out of the screen's code, which
        // freezes the console just as it stood while waiting. outcome is assigned only on a normal
        // return, so after a true result it still holds its earlier value.
        try {
            outcome = run_amended_estimate(console, worksheet);
            return false;
        } catch (const test::ScriptExhausted&) {
            return true;
        }
    }
    std::pair<int, int> cursor() const { return {console.screen().row(), console.screen().column()}; }
    int fg(int row, int column) const { return console.screen().cell(row, column).colour.foreground; }
};

// Joins scripts, so that a test can write ENTRIES plus its own tail. The left side is taken by
// value, which leaves the shared ENTRIES unchanged. The right side has to be spelled
// std::vector<Step>{...}, because a bare braced list cannot be an operand of +.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "" when the two screens match in every cell, else the first cell that
// differs.
std::string first_difference(const ScreenCells& a, const ScreenCells& b) {
    // Rows and columns run from 1, as on the screen, and are shifted by 1 only to index the
    // arrays. Whole cells are compared, so a wrong colour under the right character counts as a
    // difference too.
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            if (a[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] !=
                b[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)])
                return "row " + std::to_string(row) + ", column " + std::to_string(column);
    return "";
}

TEST(AmendedEstimate, FrameAndTextsInTheirColours) {
    Amended a;
    // The 4 answers the first date question and N the closing one, so the pass returns and the
    // finished screen can be read.
    a.script(ENTRIES + std::vector<Step>{"4", KeyCode{'N'}});
    ASSERT_FALSE(a.run());

    struct Text {
        int row, column, colour;
        std::string text;
    };
    // Amounts stand in a field of 8 columns from column 45, right-aligned with the $ next to the
    // digits. Answers follow the "? " prompt at the same column. Entry c has two rows of text and
    // is answered on the second, row 7.
    const Text texts[] = {
        {1, 30, 12, " AMENDED ESTIMATE "},
        {22, 5, 12, " F9 to EXIT "},
        {22, 60, 12, " F10 for ERROR "},
        {3, 3, 14, "1 Amended Estimated Tax"},
        {4, 3, 14, "2a 1989 Overpayment applied to date."},
        {5, 3, 14, "b Estimated Payments to date. (Dollars)"},
        {6, 3, 14, "c Withholding taxes yet to be"},
        {7, 3, 14, "withheld by your employer."},
        {8, 3, 14, "d Add 2a+2b+2c."},
        {9, 3, 14, "UNPAID BALANCE"},
        {19, 3, 12, "WOULD YOU LIKE ANOTHER (Y/N)?"},
        {3, 45, 14, "  $5,000"},
        {4, 45, 14, "? 1000"},
        {5, 45, 14, "? 1500"},
        {7, 45, 14, "? 1500"},
        {8, 45, 14, "  $4,000"},
        {9, 45, 14, "  $1,000"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(a.text(t.row, t.column, static_cast<int>(t.text.size())), t.text);
        // Colours are checked cell by cell, the spaces inside a text included, since a space also
        // carries a colour.
        for (int c = t.column; c < t.column + static_cast<int>(t.text.size()); ++c) {
            EXPECT_EQ(a.fg(t.row, c), t.colour) << "column " << c;
            EXPECT_EQ(a.console.screen().cell(t.row, c).colour.background, 0) << "column " << c;
        }
    }

    const std::string shade = "\xB2";
    // Rows 1 and 22: dark shade in yellow to column 78 where no text stands.
    auto on_text = [](int row, int column) {
        // The ranges exclude their end column and follow from the text lengths: 30 + 18 = 48, 5 +
        // 12 = 17 and 60 + 15 = 75. They must change along with the three frame texts above.
        return (row == 1 && column >= 30 && column < 48) || (row == 22 && column >= 5 && column < 17) ||
               (row == 22 && column >= 60 && column < 75);
    };
    for (int row : {1, 22})
        for (int column = 1; column <= 78; ++column)
            if (!on_text(row, column)) {
                EXPECT_EQ(a.text(row, column, 1), shade) << row << ", " << column;
                EXPECT_EQ(a.fg(row, column), 14) << row << ", " << column;
            }
    for (int row = 2; row <= 21; ++row)
        for (int column : {1, 78}) {
            EXPECT_EQ(a.text(row, column, 1), shade) << row << ", " << column;
            EXPECT_EQ(a.fg(row, column), 14) << row << ", " << column;
        }
    // Row 20 serves as the sample because no text is written there; columns 2 to 77 lie between
    // the two side borders.
    EXPECT_EQ(a.text(20, 2, 76), std::string(76, ' ')) << "the frame's inside";
    EXPECT_EQ(a.fg(20, 40), 14) << "the frame's inside is written in its colour";
    // What the frame never reaches keeps the clearing colour, magenta.
    for (int row = 1; row <= 25; ++row)
        for (int column = row <= 22 ? 79 : 1; column <= 80; ++column) {
            EXPECT_EQ(a.text(row, column, 1), " ") << row << ", " << column;
            EXPECT_EQ(a.fg(row, column), 5) << row << ", " << column;
        }
}

TEST(AmendedEstimate, LinesOneTo2dAndTheUnpaidBalance) {
    struct Case {
        const char* why;
        Amount line6_tax;
        std::vector<Step> entries;
        Amount line2d, balance;
        std::string line1_text, line2d_text, balance_text;
    };
    const Case cases[] = {
        {"the worked example", 5000, {"1000", "1500", "1500"}, 4000, 1000, "  $5,000", "  $4,000", "  $1,000"},
        {"line 6 of 0 shows as line 1", 0, {"0", "0", "0"}, 0, 0, "      $0", "      $0", "      $0"},
        {"2d above line 1: the balance is 0, not -500", 500, {"1000", "0", "0"}, 1000, 0, "    $500", "  $1,000", "      $0"},
        {"a negative 2a lowers 2d and raises the balance",
         1000,
         {"-200", "0", "0"},
         -200,
         1200,
         "  $1,000",
         "   $-200",
         "  $1,200"},
        {"2d adds 2b to 2a before 2c", 10, {"-1e30", "1e30", "1"}, 1, 9, "     $10", "      $1", "      $9"},
        {"fractions are kept, not rounded", 3813.5F, {"0.25", "0", "0"}, 0.25F, 3813.25F, "  $3,814", "      $0", "  $3,813"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Amended a(c.line6_tax);
        a.script(c.entries + std::vector<Step>{"4", KeyCode{'N'}});
        ASSERT_FALSE(a.run());
        // The worksheet must hold the unrounded amounts; only the texts on the screen are rounded
        // to whole dollars.
        EXPECT_EQ(a.worksheet.amended_line1_tax, c.line6_tax);
        EXPECT_EQ(a.worksheet.amended_line2d_total, c.line2d);
        EXPECT_EQ(a.worksheet.amended_unpaid_balance, c.balance);
        EXPECT_EQ(a.text(3, 45, 8), c.line1_text);
        EXPECT_EQ(a.text(8, 45, 8), c.line2d_text);
        EXPECT_EQ(a.text(9, 45, 8), c.balance_text);
    }
}

TEST(AmendedEstimate, TheBalanceIsSpreadOverTheInstallments) {
    Amended a;
    a.script(ENTRIES + std::vector<Step>{"4", KeyCode{'N'}});
    ASSERT_FALSE(a.run());
    // The 4 at question 1 means all four installments are still to come: 1000 / 4 = 250, one on
    // each of rows 15 to 18.
    EXPECT_EQ(a.worksheet.amended_installment, 250);
    for (int row = 15; row <= 18; ++row) {
        EXPECT_EQ(a.text(row, 45, 8), "    $250") << "row " << row;
        EXPECT_EQ(a.fg(row, 45), 14) << "row " << row;
        EXPECT_EQ(a.fg(row, 3), 14) << "row " << row;
    }
    EXPECT_EQ(a.text(15, 3, 8), "APRIL 16");
    EXPECT_EQ(a.text(18, 3, 12), "JAN 15, 1991");
}

TEST(AmendedEstimate, ReturnAtTheLastDateQuestionGoesOnToTheQuestion) {
    Amended a;
    // One empty answer for each of the four date questions. The script has no Y or N, so run()
    // returns true at the closing question.
    a.script(ENTRIES + std::vector<Step>{"", "", "", ""});
    ASSERT_TRUE(a.run()) << "waits at the Y/N question";
    EXPECT_EQ(a.text(19, 3, 29), "WOULD YOU LIKE ANOTHER (Y/N)?");
    EXPECT_EQ(a.text(17, 3, 12), std::string(12, ' ')) << "no installment row";
}

TEST(AmendedEstimate, ArithmeticBeyondSinglePrecisionStops) {
    struct Case {
        const char* why;
        Amount line6_tax;
        std::vector<Step> entries;
        int location;
    };
    const Case cases[] = {
        {"2d", 0, {"3e38", "3e38", "0"}, LOCATION_AMENDED_LINE2D},
        {"the unpaid balance", 3e38F, {"-3e38", "0", "0"}, LOCATION_UNPAID_BALANCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Amended a(c.line6_tax);
        a.script(c.entries);
        try {
            // The result is ignored: whether the screen returns or waits for more keys, getting
            // past this call means that no fault was raised.
            a.run();
            ADD_FAILURE() << "no fault";
        } catch (const Fault& fault) {
            EXPECT_EQ(fault.number, FAULT_OVERFLOW);
            EXPECT_EQ(fault.location, c.location);
        }
    }
}

TEST(AmendedEstimate, StepBackFromEachEntry) {
    struct Case {
        const char* why;
        std::vector<Step> answers;  // the last one reads as -2
        Amount Worksheet::*member;  // the entry stepped back from
        std::pair<int, int> cursor;
        std::vector<std::pair<int, std::string>> rows;  // columns 45 to 77
    };
    // A long answer starting with -2 takes the place of F10 here, because its filler shows where
    // the blanking stops. Nineteen spaces from column 45 cover the prompt's 2 columns and 17 of
    // the 29 characters, leaving 12 Z. The checked 33 columns are 2 for the prompt, 29 for the
    // answer and 2 never written.
    const std::string back = long_answer("-2", 'Z');
    const std::string a100 = long_answer("100", 'a');
    const std::string b200 = long_answer("200", 'b');
    const Case cases[] = {
        {"2a: 19 spaces over its answer, asks 2a again",
         {back},
         &Worksheet::amended_line2a_overpayment,
         {4, 47},
         {{4, "? " + std::string(17, ' ') + std::string(12, 'Z') + "  "}}},
        {"2b: 10 spaces over 2a's answer and 9 over its own, asks 2a again",
         {a100, back},
         &Worksheet::amended_line2b_estimated_payments,
         {4, 47},
         {{4, "? " + std::string(8, ' ') + std::string(21, 'a') + "  "}, {5, std::string(9, ' ') + std::string(22, 'Z') + "  "}}},
        {"2c: 14 spaces over 2b's answer and its own, asks 2b again; 2a stays",
         {a100, b200, back},
         &Worksheet::amended_line2c_withholding,
         {5, 47},
         {{5, "? " + std::string(12, ' ') + std::string(17, 'b') + "  "},
          {7, std::string(14, ' ') + std::string(17, 'Z') + "  "},
          {4, "? " + a100 + "  "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Amended a;
        a.script(c.answers);
        // True means that the screen is waiting again at the entry it stepped back to, with the
        // cursor at column 47, right after the new prompt.
        ASSERT_TRUE(a.run());
        EXPECT_EQ(a.cursor(), c.cursor);
        for (const auto& [row, text] : c.rows) EXPECT_EQ(a.text(row, 45, 33), text) << "row " << row;
        EXPECT_EQ(a.worksheet.*c.member, ANSWER_BACK) << "the answer is stored whatever it is";
        // Only the 2c case has three answers. It steps back to 2b, so 2a is not asked again and
        // must keep its 100.
        if (c.answers.size() == 3) {
            EXPECT_EQ(a.worksheet.amended_line2a_overpayment, 100);
        }
    }
}

TEST(AmendedEstimate, AfterAStepBackTheEntriesGoOnFromTheTarget) {
    // F10 at 2a; then 2a and 2b; F10 at 2c back to 2b and F10 there back to
    // 2a; then all three anew.
    Amended a;
    a.script({F10, "1000", "1500", F10, F10, "2000", "500", "1500", "4", KeyCode{'N'}});
    ASSERT_FALSE(a.run());
    EXPECT_EQ(a.worksheet.amended_line2a_overpayment, 2000);
    EXPECT_EQ(a.worksheet.amended_line2b_estimated_payments, 500);
    EXPECT_EQ(a.worksheet.amended_line2c_withholding, 1500);
    EXPECT_EQ(a.worksheet.amended_line2d_total, 4000);
    EXPECT_EQ(a.worksheet.amended_unpaid_balance, 1000);
    // The trailing spaces matter: "? 500   " shows that no digit of the earlier, longer 1500 is
    // left behind the new answer.
    EXPECT_EQ(a.text(4, 45, 8), "? 2000  ");
    EXPECT_EQ(a.text(5, 45, 8), "? 500   ");
    EXPECT_EQ(a.text(8, 45, 8), "  $4,000");
    EXPECT_EQ(a.text(15, 45, 8), "    $250");
}

TEST(AmendedEstimate, StepBackAtQuestion1BlanksThe2cAnswerButKeepsItsValue) {
    Amended a;
    // After F10 the next key answers question 1 again, not entry 2c. The full 29-character answer
    // is used so that the blanking of all 31 columns, prompt included, can be seen.
    a.script({"1000", "1500", long_answer("1500", 'c'), F10, "4", KeyCode{'N'}});
    ASSERT_FALSE(a.run());
    EXPECT_EQ(a.text(7, 45, 33), std::string(31, ' ') + "  ");
    EXPECT_EQ(a.text(7, 3, 26), "withheld by your employer.");
    EXPECT_EQ(a.worksheet.amended_line2c_withholding, 1500);
    EXPECT_EQ(a.worksheet.amended_unpaid_balance, 1000);
    EXPECT_EQ(a.text(15, 45, 8), "    $250");
}

TEST(AmendedEstimate, StepBackAtQuestion2AsksEntry2cAgain) {
    {
        SCOPED_TRACE("waiting at 2c");
        Amended a;
        // The empty answer passes question 1, so F10 is pressed at question 2. Unlike F10 at
        // question 1, it goes back to the entry itself.
        a.script(ENTRIES + std::vector<Step>{"", F10});
        ASSERT_TRUE(a.run());
        EXPECT_EQ(a.cursor(), std::make_pair(7, 47));
        // This step back does not blank row 7: the new prompt is written over the old one and 1500
        // stays visible until typed over. The answers to the two date questions are blanked.
        EXPECT_EQ(a.text(7, 45, 6), "? 1500") << "2c's answer under the new prompt";
        EXPECT_EQ(a.text(11, 45, 10), std::string(10, ' '));
        EXPECT_EQ(a.text(12, 45, 10), std::string(10, ' '));
    }
    {
        SCOPED_TRACE("2c answered anew: 2d, the balance and question 1 again");
        Amended a;
        a.script(ENTRIES + std::vector<Step>{"", F10, "2500", "4", KeyCode{'N'}});
        ASSERT_FALSE(a.run());
        EXPECT_EQ(a.worksheet.amended_line2c_withholding, 2500);
        EXPECT_EQ(a.worksheet.amended_line2d_total, 5000);
        EXPECT_EQ(a.worksheet.amended_unpaid_balance, 0);
        EXPECT_EQ(a.text(8, 45, 8), "  $5,000");
        EXPECT_EQ(a.text(9, 45, 8), "      $0");
        EXPECT_EQ(a.text(10, 3, 32), "If today's date is before Apr 16");
        EXPECT_EQ(a.text(11, 3, 34), "Press 4, if not press return.     ");
        EXPECT_EQ(a.text(12, 3, 23), "otherwise press return.") << "question 2's last text stays";
        for (int row = 15; row <= 18; ++row) EXPECT_EQ(a.text(row, 45, 8), "      $0") << "row " << row;
    }
}

TEST(AmendedEstimate, F9EndsTheProgramAtEveryEntryAndQuestionWithTheScreenAsItStands) {
    struct Case {
        const char* where;
        std::vector<Step> before;
        int row;  // where F9 is answered
    };
    const Case cases[] = {
        {"2a", {}, 4},
        {"2b", {"1000"}, 5},
        {"2c", {"1000", "1500"}, 7},
        {"question 1", ENTRIES, 11},
        {"question 2", ENTRIES + std::vector<Step>{""}, 12},
        {"question 3", ENTRIES + std::vector<Step>{"", ""}, 15},
        {"question 4", ENTRIES + std::vector<Step>{"", "", ""}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Two consoles get the same answers. The first stops at the wait and supplies the expected
        // screen; the second presses F9 there. Anything the way out cleared or printed beyond the
        // echo would show up as a difference.
        Amended waiting;
        waiting.script(c.before);
        ASSERT_TRUE(waiting.run());
        // The screen while the entry waits, plus the echo of F9's "-1".
        ScreenCells expected = waiting.console.screen().cells();
        const Colour yellow{14, 0, false};
        // Indexes 46 and 47 are columns 47 and 48, the first two after the prompt.
        expected[static_cast<std::size_t>(c.row - 1)][46] = Cell{'-', yellow};
        expected[static_cast<std::size_t>(c.row - 1)][47] = Cell{'1', yellow};

        Amended leaving;
        leaving.script(c.before);
        leaving.keys.press(F9);
        // run() catches only ScriptExhausted, so ProgramEnd reaches this check.
        EXPECT_THROW(leaving.run(), ProgramEnd);
        EXPECT_EQ(first_difference(leaving.console.screen().cells(), expected), "");
    }
}

TEST(AmendedEstimate, YesOrNoEndsThePassAndOtherKeysAreIgnored) {
    const std::vector<Step> to_question = ENTRIES + std::vector<Step>{"4"};
    Amended waiting;
    waiting.script(to_question);
    ASSERT_TRUE(waiting.run());
    EXPECT_EQ(waiting.cursor(), std::make_pair(20, 1));

    struct Case {
        KeyCode key;
        PassOutcome outcome;
    };
    for (const Case& c : {Case{'Y', PassOutcome::another_pass}, Case{'y', PassOutcome::another_pass},
                          Case{'N', PassOutcome::end_program}, Case{'n', PassOutcome::end_program}}) {
        SCOPED_TRACE(static_cast<char>(c.key));
        Amended a;
        // F9 and F10 type "-1" and "-2" and Enter here, all ignored.
        a.script(to_question +
                 std::vector<Step>{KeyCode{'x'}, KeyCode{'q'}, F9, F10, extended_key(PC_UP), KeyCode{KEY_ENTER}, c.key});
        ASSERT_FALSE(a.run());
        EXPECT_EQ(a.outcome, c.outcome);
        // No key left over shows that the ignored keys were read and dropped one by one, and that
        // it was the last key that ended the pass.
        EXPECT_EQ(a.keys.left(), 0U);
        EXPECT_EQ(first_difference(a.console.screen().cells(), waiting.console.screen().cells()), "")
            << "nothing echoed, nothing cleared";
        EXPECT_EQ(a.cursor(), std::make_pair(20, 1));
    }
}

TEST(AmendedEstimate, ASecondVisitAsksEverythingAfresh) {
    Amended a;
    a.script(ENTRIES + std::vector<Step>{"4", KeyCode{'Y'}});
    ASSERT_FALSE(a.run());
    ASSERT_EQ(a.outcome, PassOutcome::another_pass);

    // The next pass found another line 6 before choosing A again.
    a.worksheet.line6_tax = 8000;
    a.script({"3000", "0", "0", "", "", "", "", KeyCode{'N'}});
    ASSERT_FALSE(a.run());
    EXPECT_EQ(a.outcome, PassOutcome::end_program);
    EXPECT_EQ(a.worksheet.amended_line1_tax, 8000);
    EXPECT_EQ(a.worksheet.amended_line2a_overpayment, 3000);
    EXPECT_EQ(a.worksheet.amended_line2b_estimated_payments, 0);
    EXPECT_EQ(a.worksheet.amended_line2c_withholding, 0);
    EXPECT_EQ(a.worksheet.amended_line2d_total, 3000);
    EXPECT_EQ(a.worksheet.amended_unpaid_balance, 5000);
    EXPECT_EQ(a.worksheet.amended_date_answer, 0);
    EXPECT_EQ(a.text(3, 45, 8), "  $8,000");
    EXPECT_EQ(a.text(4, 45, 8), "? 3000  ");
    EXPECT_EQ(a.text(5, 45, 8), "? 0     ");
    EXPECT_EQ(a.text(9, 45, 8), "  $5,000");
    // Row 15 is left out because questions 3 and 4 are answered on it during this visit. Columns 3
    // to 77 stop just short of the frame's right side.
    for (int row = 16; row <= 18; ++row)
        EXPECT_EQ(a.text(row, 3, 75), std::string(75, ' ')) << "the first visit's rows are gone, row " << row;
}

}  // namespace
}  // namespace tax90
