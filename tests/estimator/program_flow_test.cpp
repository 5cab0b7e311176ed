// The start screens, their frames and texts cell for cell, the frame rules,
// the try-again question and the run's end with a fault report.
#include <gtest/gtest.h>

#include "estimator/program_flow.hpp"
#include "support/scripted_keys.hpp"

namespace tax90 {
namespace {

using test::F9;
using test::ScriptedConsole;

// One run of text in a single colour, beginning at a screen position counted from 1.
struct Expected {
    int row;
    int column;
    int colour;
    std::string text;
};

// A text matches only if each of its characters, blanks included, has the stated foreground on
// background 0, so trailing spaces in an expected text also prove how far the program wrote in
// that colour.
void expect_texts(const ScriptedConsole& t, const std::vector<Expected>& texts) {
    for (const Expected& e : texts) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(t.text(e.row, e.column, static_cast<int>(e.text.size())), e.text);
        for (int i = 0; i < static_cast<int>(e.text.size()); ++i)
            EXPECT_EQ(t.console.screen().cell(e.row, e.column + i).colour,
                      (Colour{static_cast<std::uint8_t>(e.colour), 0, false}));
    }
}

// A frame of `rows` rows from first_row, right side at `width`.
void expect_frame(const ScriptedConsole& t, int first_row, int width, int colour, char top, char left, char right, char bottom) {
    // Frames are 22 rows high: one starting on row 2 ends on row 23, one starting on row 1 ends on
    // row 22.
    const int last_row = first_row + 21;
    for (int row = first_row; row <= last_row; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const Cell& l = t.console.screen().cell(row, 1);
        const Cell& r = t.console.screen().cell(row, width);
        // The corners belong to the top and bottom edges, so the side characters are expected only
        // on the rows between.
        const char want_left = row == first_row ? top : row == last_row ? bottom : left;
        const char want_right = row == first_row ? top : row == last_row ? bottom : right;
        // Both sides are compared as unsigned codes: where char is signed, '\xDB' is negative and
        // would never equal a stored 219.
        EXPECT_EQ(l.code, static_cast<std::uint8_t>(want_left));
        EXPECT_EQ(r.code, static_cast<std::uint8_t>(want_right));
        EXPECT_EQ(l.colour.foreground, colour);
        EXPECT_EQ(t.text(row, 80, 1), " ") << "column 80 is never written";
    }
}

// With no key scripted, the wait for a key throws ScriptExhausted, which freezes the screen as the
// user would see it.
TEST(StartScreens, Disclaimer) {
    ScriptedConsole t;
    // Colour 15 differs from the frame's 13, so a colour left over from the caller would show up
    // in the checks.
    t.console.set_colour(15, 0);
    t.console.clear_screen();
    t.console.end_line();
    EXPECT_THROW(show_disclaimer(t.console), test::ScriptExhausted);
    EXPECT_EQ(t.text(1), std::string(80, ' ')) << "row 1 stays empty";
    expect_frame(t, 2, 79, 13, '\xDB', '\xDB', '\xDB', '\xDB');
    EXPECT_EQ(t.text(3, 2, 77), std::string(77, ' '));
    EXPECT_EQ(t.console.screen().cell(3, 2).colour.foreground, 13) << "the inside is blanked in the frame colour";
    expect_texts(t, {
                        {10, 30, 11, "DISCLAIMER"},
                        {12, 7, 11, "In no event will the Author be liable for any damages, including any"},
                        {13, 7, 11, "lost profits, lost savings, higher taxes, higher estimates, or other"},
                        {14, 7, 11, "incidental or consequential damages arising out of the use of this  "},
                        {15, 7, 11, "program, even if the Author has been advised of the possibility of  "},
                        {16, 7, 11, "such damages, or for any claim by any other party.                  "},
                        {20, 20, 2, "Press any key to continue"},
                    });
    // The text's 25 characters fill columns 20 to 44; the introduction's version has a full stop
    // in column 45.
    EXPECT_EQ(t.text(20, 45, 1), " ") << "no full stop";
    EXPECT_FALSE(t.console.cursor_visible());
}

TEST(StartScreens, IntroductionAfterAnExtendedKey) {
    ScriptedConsole t;
    // An extended key must count as one key press. If part of it stayed unread, it would dismiss
    // the introduction too and the expected exception would not come.
    t.keys.press(extended_key(PC_UP));
    show_disclaimer(t.console);
    EXPECT_THROW(show_introduction(t.console), test::ScriptExhausted);
    expect_frame(t, 1, 79, 5, '\xDC', '\xDD', '\xDE', '\xDF');
    expect_texts(t, {
                        {1, 4, 11, "90KOVRIN Version 1.0"},
                        {1, 60, 11, " Vantreluscoda"},
                        {5, 15, 12, "This program will estimate your 1990 Federal Income Tax."},
                        {7, 15, 12, "The Standard Deduction is $5,450 for Married Filing Jointly"},
                        {8, 15, 12, "$3,250 for Single, $4,750 for Head of Household, and $2,725"},
                        {9, 15, 12, "for Married Filing Separately."},
                        {11, 15, 12, "Personal exemption has increased to $2050 for each individual."},
                        {12, 15, 12, "Remember personal interest is only 10% instead of 20% in 1990."},
                        {14, 15, 12, "It will also estimate an AMENDED return, anytime during the"},
                        {15, 15, 12, "year."},
                        {17, 15, 12, "PLEASE SEND $5 IF YOU'D LIKE TO BE INCLUDED IN AN UPDATE."},
                        {20, 20, 2, "Press any key to continue."},
                    });
    // The title texts overwrite the top edge at columns 4 to 23 and 60 to 73, which leaves columns
    // 1 to 3, 24 to 59 and 74 to 79 to the frame.
    EXPECT_EQ(t.text(1, 1, 3), "\xDC\xDC\xDC") << "the top frame row shows around the title";
    EXPECT_EQ(t.text(1, 24, 36), std::string(36, '\xDC'));
    EXPECT_EQ(t.text(1, 74, 6), std::string(6, '\xDC'));
    EXPECT_EQ(t.text(23, 1), std::string(80, ' '));
}

TEST(StartScreens, AmendedFrameWidth78LeavesColumns79And80) {
    ScriptedConsole t;
    draw_frame(t.console, AMENDED_FRAME);
    expect_frame(t, 1, 78, 14, '\xB2', '\xB2', '\xB2', '\xB2');
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(t.text(row, 79, 2), "  ");
    // Drawing ends with the cursor at the start of the row below the frame, 1 + 22 = 23.
    EXPECT_EQ(t.console.screen().row(), 23);
    EXPECT_EQ(t.console.screen().column(), 1);
}

TEST(TryAgain, IgnoresEverythingButYAndN) {
    ScriptedConsole t;
    // Bound this way, F9 delivers "-", "1" and Enter, and the question has to ignore all three.
    t.console.define_soft_key(9, "-1\r");
    t.keys.type("x\r ");
    t.keys.press(F9);
    t.keys.press(extended_key(PC_DOWN));
    t.keys.type("y");
    EXPECT_EQ(ask_try_again(t.console), PassOutcome::another_pass);
    EXPECT_EQ(t.text(23, 22, 38), "Would you like to try another (Y or N)");
    EXPECT_EQ(t.console.screen().cell(23, 22).colour.foreground, 14);
    EXPECT_EQ(t.text(24, 1), std::string(80, ' ')) << "nothing echoed";

    // The same console is asked again. Y left the question standing, so its text had to be checked
    // before N clears the screen.
    t.keys.type("n");
    EXPECT_EQ(ask_try_again(t.console), PassOutcome::end_program);
    EXPECT_EQ(t.text(23), std::string(80, ' ')) << "N clears the screen";
}

TEST(RunProgram, FaultEndsWithTheReportAndShowsTheCursor) {
    ScriptedConsole t;
    t.keys.type("  ");  // past the two start screens
    t.keys.line("S");
    // 2050 x 1E38 is about 2E41, beyond the single precision limit of about 3.4E38.
    t.keys.line("1E38");  // 2050 dependents' worth of 1E38 is too large
    // The fault must not leave run_program: it is caught there and turned into the report checked
    // below.
    run_program(t.console);
    EXPECT_EQ(t.text(5, 1, 26), "Error 6  at pgm-ctr: 104  ");
    EXPECT_TRUE(t.console.cursor_visible()) << "the terminal's cursor comes back at the end";
    EXPECT_EQ(t.text(3, 30, 6), "? 1E38") << "the worksheet stays on the screen";
}

TEST(RunProgram, F9LeavesTheWorksheetOnTheScreen) {
    ScriptedConsole t;
    t.keys.type("ab");
    t.keys.line("J");
    t.keys.press(F9);
    // F9 at the dependents question is echoed as -1 and raises ProgramEnd inside the worksheet
    // pass; run_program has to absorb it and return normally without clearing the screen.
    run_program(t.console);
    EXPECT_EQ(t.text(3, 30, 4), "? -1");
    EXPECT_EQ(t.text(1, 25, 16), "1990 INCOME TAX ");
}

}  // namespace
}  // namespace tax90
