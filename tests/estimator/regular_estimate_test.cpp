// Whole worksheet passes driven by scripted keys and read back from the
// screen model: the results and where they stand, the step back from every
// field, the exits, and the worksheet kept between passes.
#include <gtest/gtest.h>

#include "estimator/program_flow.hpp"
#include "estimator/regular_estimate.hpp"
#include "estimator/worksheet_screen.hpp"
#include "support/scripted_keys.hpp"

namespace tax90 {
namespace {

using test::F10;
using test::F9;

struct Pass : test::ScriptedConsole {
    Worksheet worksheet;

    // Runs the pass until it ends or waits past the script; true when it
    // waited past the script (the program is then waiting for a key).
    bool run() {
        try {
            outcome = run_worksheet(console, worksheet);
            return false;
        } catch (const test::ScriptExhausted&) {
            return true;
        }
    }
    // The single example: lines 1 to 6 and the (R)egular or (A)mended prompt.
    void single_example() {
        keys.line("S");
        keys.line("2");
        keys.line("30000");
        keys.line("0");
    }
    // On to line 15 with the answers of the worked example below.
    void regular_to_line15() {
        single_example();
        keys.type("R");
        for (const char* answer : {"100", "13.5", "10000", "0", "0", "5000"}) keys.line(answer);
    }
    std::pair<int, int> cursor() const { return {console.screen().row(), console.screen().column()}; }
    int fg(int row, int column) const { return console.screen().cell(row, column).colour.foreground; }

    PassOutcome outcome{};
};

// The title and hint rows, each text in its own colour, character by
// character (blanks show no foreground).
TEST(WorksheetScreen, TitleAndHintRowsInTheirColours) {
    Pass p;
    ASSERT_TRUE(p.run());
    struct Text {
        int row, column;
        const char* text;
        int colour;
    };
    const Text texts[] = {
        {1, 25, "1990 INCOME TAX ", 15}, {1, 55, "By Vantreluscoda", 15},
        {22, 2, "F9 TO EXIT", 2},        {22, 19, " Have your 1040ES instructions handy.", 4},
        {22, 61, " F10 FOR ERROR", 2},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        const std::string text = t.text;
        EXPECT_EQ(p.text(t.row, t.column, static_cast<int>(text.size())), text);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != ' ') {
                EXPECT_EQ(p.fg(t.row, t.column + static_cast<int>(i)), t.colour) << "column " << t.column + i;
            }
        }
    }
}

TEST(RegularEstimate, SingleExampleLines2To6) {
    Pass p;
    p.single_example();
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text(5, 2, 36), std::string("2 Standard deduction     ") + "   " + "  $3,250");
    EXPECT_EQ(p.text(6, 30, 8), " $26,750");
    EXPECT_EQ(p.text(7, 30, 8), "  $4,100");
    EXPECT_EQ(p.text(8, 30, 8), " $22,650");
    EXPECT_EQ(p.worksheet.line6_tax, 3813.5F);
    EXPECT_EQ(p.text(9, 30, 8), "  $3,814") << "half a dollar goes up";
    for (int row = 5; row <= 9; ++row) EXPECT_EQ(p.fg(row, 37), 11) << "results in line 2's colour, row " << row;
    EXPECT_EQ(p.text(10, 2, 22), "(R)egular or (A)mended");
    EXPECT_EQ(p.fg(10, 2), 11);
    EXPECT_EQ(p.text(10, 40, 22), "16 Balance(line 14-15)") << "the right-hand label stays";
    EXPECT_EQ(p.cursor(), std::make_pair(10, 30));
    EXPECT_FALSE(p.console.cursor_visible()) << "the prompt reads a key without a visible cursor";
    for (int row = 17; row <= 20; ++row) EXPECT_EQ(p.text(row, 2, 54), std::string(54, ' ')) << "help row " << row;
}

// Each filing status, in either case, gives its own standard deduction on
// line 2 when line 2 is answered 0; with no dependents line 3 (gross income
// less the deduction) is line 5 too.
TEST(RegularEstimate, EveryStatusGivesItsStandardDeduction) {
    struct Row {
        const char* status;
        const char* deduction;  // line 2
        const char* line3;      // 30000 less the deduction
    };
    const Row rows[] = {
        {"S", "  $3,250", " $26,750"},   {"s", "  $3,250", " $26,750"},   {"J", "  $5,450", " $24,550"},
        {"j", "  $5,450", " $24,550"},   {"HOH", "  $4,750", " $25,250"}, {"hoh", "  $4,750", " $25,250"},
        {"MFS", "  $2,725", " $27,275"}, {"mfs", "  $2,725", " $27,275"},
    };
    for (const Row& row : rows) {
        Pass p;
        p.keys.line(row.status);
        p.keys.line("0");
        p.keys.line("30000");
        p.keys.line("0");
        ASSERT_TRUE(p.run()) << row.status;
        EXPECT_EQ(p.text(5, 2, 36), std::string("2 Standard deduction     ") + "   " + row.deduction) << row.status;
        EXPECT_EQ(p.text(6, 30, 8), row.line3) << row.status;
        EXPECT_EQ(p.text(7, 30, 8), "      $0") << row.status;
        EXPECT_EQ(p.text(8, 30, 8), row.line3) << row.status;
    }
}

TEST(RegularEstimate, FullPassToYouOweIrsThenPauseAndNo) {
    Pass p;
    p.regular_to_line15();
    p.keys.line("1000");  // line 15
    p.keys.line("500");   // overpayment
    p.keys.line("");      // the pause: Return alone
    p.keys.type("xN");    // x is ignored at the try-again question
    ASSERT_FALSE(p.run());
    EXPECT_EQ(p.outcome, PassOutcome::end_program);
    EXPECT_EQ(p.text(1, 1), std::string(80, ' ')) << "N clears the screen";
}

TEST(RegularEstimate, FullPassResults) {
    Pass p;
    p.regular_to_line15();
    p.keys.line("1000");
    p.keys.line("500");
    p.keys.line("");
    ASSERT_TRUE(p.run());
    struct Result {
        int row, column;
        const char* text;
        int colour;
    };
    // Worked by hand: line 8 = 3813.50 + 100; line 10 = 3913.50 - 13.50;
    // SE tax = 0.153 x (10000 - 765) = 1412.955; 13a = 1412.955 + 3900;
    // 14a = 0.9 x 5312.955 = 4781.66; 14c the smaller of 4781.66 and 5000;
    // line 16 = 4781.66 - 1000; owed = 3781.66 - 500.
    const Result results[] = {
        {10, 2, "7 Additonal taxes", 12},
        {11, 30, "  $3,914", 9},
        {13, 30, "  $3,900", 6},
        {15, 30, "  $1,413", 5},
        {3, 70, "  $5,313", 11},
        {5, 70, "  $5,313", 6},
        {6, 70, "  $4,782", 6},
        {8, 70, "  $4,782", 9},
        {10, 70, "  $3,782", 11},
        {13, 40, "YOU OWE IRS", 5},
        {13, 70, "  $3,282", 5},
        {17, 22, "Press <RETURN> at question mark", 14},
        {23, 22, "Would you like to try another (Y or N)", 14},
    };
    for (const Result& r : results) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(p.text(r.row, r.column, static_cast<int>(std::string(r.text).size())), r.text);
        EXPECT_EQ(p.fg(r.row, r.column + static_cast<int>(std::string(r.text).size()) - 1), r.colour);
    }
    EXPECT_EQ(p.worksheet.line11_se_tax, static_cast<float>(0.153 * (10000 - 765.0)));
    EXPECT_EQ(p.text(10, 19, 11), std::string(11, ' ')) << "the prompt's tail blanked";
    EXPECT_EQ(p.text(18, 2, 70), std::string(70, ' '));
}

// Results whose parts are rounded to single precision one by one: with any
// part kept in double (or the base of the self-employment tax rounded to
// single first) the screen shows a dollar less.
TEST(RegularEstimate, PartsRoundedToSinglePrecision) {
    struct Row {
        std::vector<std::string> answers;  // "R" is typed at the prompt
        int row, column;
        const char* shown;
        const char* why;
    };
    const Row rows[] = {
        {{"S", "0", "0", "0", "R", "0", "0", "18433"}, 15, 30, "  $2,605", "0.153 x (18433 - 0.0765 x 18433) in double"},
        {{"S", "0", "0", "0", "R", "36416.11", "0", "0", "0", "0"}, 6, 70, " $32,775", "line 14a: 0.9 in double"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Pass p;
        for (const std::string& a : r.answers) {
            if (a == "R")
                p.keys.type(a);
            else
                p.keys.line(a);
        }
        ASSERT_TRUE(p.run());
        EXPECT_EQ(p.text(r.row, r.column, 8), r.shown);
    }
}

TEST(RegularEstimate, NoPaymentGoesStraightToTryAgain) {
    Pass p;
    p.regular_to_line15();
    p.keys.line("4781.65967");  // line 14c to single precision: line 16 is exactly 0
    p.keys.type("Y");
    ASSERT_FALSE(p.run()) << "a balance of 0 owes nothing: no overpayment question";
    EXPECT_EQ(p.worksheet.line16_balance, 0.0F);
    EXPECT_EQ(p.outcome, PassOutcome::another_pass);
    EXPECT_EQ(p.text(10, 70, 7), "NO PYMT");
    EXPECT_EQ(p.fg(10, 70), 11);
    EXPECT_EQ(p.text(13, 40, 11), std::string(11, ' ')) << "no overpayment question, no YOU OWE IRS";
    EXPECT_EQ(p.text(23, 22, 38), "Would you like to try another (Y or N)");
}

TEST(RegularEstimate, OverpaymentAboveLine16OwesANegativeAmount) {
    Pass p;
    p.regular_to_line15();
    p.keys.line("4000");  // line 16 = 781.66
    p.keys.line("1000");
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text(13, 70, 8), "   $-218");
}

// The step back from every numeric field: where the program asks next and
// which cells are blank then.
TEST(RegularEstimate, StepBackFromEveryField) {
    struct Row {
        int answers;  // answers before the field, in the regular_to_line15 order
        int field_row, field_column;
        int target_row, target_column;
        const char* field;
    };
    const Row rows[] = {
        {1, 3, 30, 2, 30, "dependents"}, {2, 4, 30, 3, 30, "line 1"},        {3, 5, 30, 4, 30, "line 2"},
        {5, 10, 30, 5, 30, "line 7"},    {6, 12, 30, 10, 30, "line 9"},      {7, 14, 30, 12, 30, "line 11 income"},
        {8, 2, 70, 14, 30, "line 12"},   {9, 4, 70, 2, 70, "line 13b"},      {10, 7, 70, 4, 70, "line 14b"},
        {11, 9, 70, 7, 70, "line 15"},   {12, 12, 70, 9, 70, "overpayment"}, {13, 17, 70, 12, 70, "pause"},
    };
    // Every answer as long as its field allows, so that each back target's
    // blanking is seen over the whole of its answer.
    const std::vector<std::string> script = {"HOH",    "2.0000", "123456", "50.000", "R",      "123456", "13.500",
                                             "010000", "0.0000", "0.0000", "500000", "1000.0", "500.00"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        Pass p;
        for (int i = 0; i < r.answers; ++i) {
            if (script[static_cast<std::size_t>(i)] == "R")
                p.keys.type("R");
            else
                p.keys.line(script[static_cast<std::size_t>(i)]);
        }
        p.keys.type("123456");  // a long answer first, to see what is blanked
        p.keys.press(KEY_ESC);
        p.keys.press(F10);
        ASSERT_TRUE(p.run());
        EXPECT_EQ(p.cursor(), std::make_pair(r.target_row, r.target_column + 2)) << "asked again at the back target";
        EXPECT_TRUE(p.console.cursor_visible());
        if (r.field_row != r.target_row || r.field_column != r.target_column) {
            EXPECT_EQ(p.text(r.field_row, r.field_column, 8), std::string(8, ' ')) << "the field's own cell";
        }
        EXPECT_EQ(p.text(r.target_row, r.target_column, 2), "? ");
        // The dependents field steps back to the filing status, whose
        // answers are at most three characters long.
        const int blanked = r.target_row == 2 && r.target_column == 30 ? 5 : 8;
        EXPECT_EQ(p.text(r.target_row, r.target_column + 2, blanked - 2),
                  std::string(static_cast<std::size_t>(blanked - 2), ' '));
    }
}

TEST(RegularEstimate, StepBackFromLine7RelabelsLine2AndAsksThePromptAgain) {
    Pass p;
    p.single_example();  // line 2 answered 0: the standard deduction label
    p.keys.type("R");
    p.keys.press(F10);  // at line 7
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text(5, 2, 25), "2 Itemized deductions    ");
    EXPECT_EQ(p.fg(5, 2), 9) << "written back in line 7's colour";
    EXPECT_EQ(p.cursor(), std::make_pair(5, 32)) << "line 2, not the prompt";

    Pass again;
    again.single_example();
    again.keys.type("R");
    again.keys.press(F10);
    again.keys.line("1000");
    ASSERT_TRUE(again.run());  // line 2 again, then the prompt once more
    EXPECT_EQ(again.text(5, 30, 8), "? 1000  ") << "an itemized answer shows no standard deduction";
    EXPECT_EQ(again.text(6, 30, 8), " $29,000");
    EXPECT_EQ(again.text(10, 2, 22), "(R)egular or (A)mended");
    EXPECT_EQ(again.cursor(), std::make_pair(10, 30));
}

TEST(RegularEstimate, FilingStatusEAndStepBackFromDependents) {
    {
        Pass p;
        p.keys.line(" E");  // the leading space is not part of the answer
        ASSERT_TRUE(p.run());
        EXPECT_EQ(p.text(2, 30, 5), "?    ") << "asked again with \" E\" blanked whole";
        EXPECT_EQ(p.cursor(), std::make_pair(2, 32));
    }
    Pass p;
    p.keys.press(F10);  // "E": blank and ask again
    p.keys.line("HOH");
    p.keys.press(F10);  // dependents: back to the filing status
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.cursor(), std::make_pair(2, 32));
    EXPECT_EQ(p.text(2, 30, 8), "?       ") << "HOH and its prompt blanked";
    EXPECT_EQ(p.text(17, 2, 43), std::string(43, ' ')) << "the help rows stay blank";
    p.keys.press(F9);  // the text set is bound again: "Q" ends the program
    EXPECT_THROW(p.run(), ProgramEnd);
    EXPECT_EQ(p.text(2, 30, 3), "? Q");
}

TEST(RegularEstimate, F9AndQLeaveTheScreenAsItStands) {
    {
        Pass p;
        p.keys.line("S");
        p.keys.line("1");
        p.keys.press(F9);  // line 1
        EXPECT_THROW(p.run(), ProgramEnd);
        EXPECT_EQ(p.text(4, 30, 4), "? -1");
    }
    {
        Pass p;
        p.single_example();
        p.keys.type("\r5zq");  // Enter, digits and other letters do nothing
        EXPECT_THROW(p.run(), ProgramEnd);
        EXPECT_EQ(p.text(10, 2, 22), "(R)egular or (A)mended");
    }
    {
        Pass p;
        p.keys.line("q");
        EXPECT_THROW(p.run(), ProgramEnd);
    }
}

TEST(RegularEstimate, PromptF10WritesThePromptAgainAndF9Ends) {
    Pass p;
    p.single_example();
    p.keys.press(F10);
    p.keys.press(F9);
    EXPECT_THROW(p.run(), ProgramEnd);
    EXPECT_EQ(p.text(10, 2, 22), "(R)egular or (A)mended");
}

TEST(RegularEstimate, SecondPassWithUnrecognisedStatusKeepsTheEarlierTax) {
    Pass p;
    p.regular_to_line15();
    p.keys.line("99999");  // NO PYMT
    p.keys.type("y");
    ASSERT_FALSE(p.run());
    ASSERT_EQ(p.outcome, PassOutcome::another_pass);
    p.keys.line("Hoh");
    p.keys.line("0");
    p.keys.line("30000");
    p.keys.line("0");
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text(4, 2, 23), "1 Expected Gross Income") << "a fresh worksheet screen";
    EXPECT_EQ(p.text(5, 2, 36), std::string("2 Standard deduction     ") + "   " + "? 0" + "     ")
        << "no amount for an unrecognised status";
    EXPECT_EQ(p.text(6, 30, 8), " $26,750") << "the standard deduction of the earlier pass is kept";
    EXPECT_EQ(p.text(9, 30, 8), "  $3,814") << "line 6 keeps the earlier tax";
}

TEST(RegularEstimate, NegativeLine2TakesTheStandardDeductionToo) {
    Pass p;
    p.keys.line("J");
    p.keys.line("0");
    p.keys.line("10000");
    p.keys.line("-100");
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text(5, 2, 21), "2 Itemized deductions");
    EXPECT_EQ(p.text(5, 30, 6), "? -100");
    EXPECT_EQ(p.text(6, 30, 8), "  $4,650") << "10000 + 100 - 5450";
    EXPECT_EQ(p.text(8, 30, 8), "  $4,650");
}

TEST(RegularEstimate, Line5NeverNegative) {
    Pass p;
    p.keys.line("S");
    p.keys.line("3");
    p.keys.line("1000");
    p.keys.line("0");
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.text(6, 30, 8), " $-2,250");
    EXPECT_EQ(p.text(8, 30, 8), "      $0");
    EXPECT_EQ(p.text(9, 30, 8), "      $0");
}

TEST(RegularEstimate, OverflowFaults) {
    struct Row {
        std::vector<std::string> answers;  // "R" is the single key at the prompt
        int location;                      // as the report shows it
    };
    const Row rows[] = {
        {{"S", "1E38"}, 104},
        {{"S", "0", "3E38", "-3E38"}, 103},
        // Line 7 carries 3e38 on to 13a; less an earned income credit of
        // -3e38, 13c is 6e38.
        {{"S", "0", "0", "0", "R", "3E38", "0", "0", "0", "-3E38"}, 114},
        // 14c is the smaller, 14b's -3e38; less a withholding of 3e38,
        // line 16 is -6e38.
        {{"S", "0", "0", "0", "R", "0", "0", "0", "0", "0", "-3E38", "3E38"}, 116},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.location);
        Pass p;
        for (const std::string& a : r.answers) {
            if (a == "R")
                p.keys.type(a);
            else
                p.keys.line(a);
        }
        try {
            p.run();
            ADD_FAILURE() << "expected an overflow fault";
        } catch (const Fault& f) {
            EXPECT_EQ(f.number, FAULT_OVERFLOW);
            EXPECT_EQ(f.location, r.location);
        }
    }
}

}  // namespace
}  // namespace tax90
