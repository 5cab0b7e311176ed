// The screen model's writing step, fit test, line advance, scroll, tab_to
// and the bad-argument fault.
#include <gtest/gtest.h>

#include <functional>

#include "console/fault.hpp"
#include "console/screen.hpp"

namespace tax90 {
namespace {

// Each row holds its own row letter in column 1, so moved rows show.
Screen lettered_screen() {
    // SCREEN_ROWS letters run from 'A' on row 1 to 'X' on row 24 and 'Y' on row 25, and the scroll
    // tests rely on these positions.
    Screen s;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        // Every row is addressed explicitly because a single character leaves the cursor in column
        // 2 of the same row. Column 80 is never reached, so filling the screen scrolls nothing.
        s.locate(row, 1);
        s.put_text(std::string(1, static_cast<char>('A' + row - 1)));
    }
    return s;
}

// Runs the action and turns its outcome into a number: the number of the Fault it threw, or 0 when
// it returned normally. Any other exception passes through and fails the test.
int fault_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Fault& f) {
        return f.number;
    }
    return 0;
}

TEST(ScreenWrite, Column80AdvancesAtOnce) {
    Screen s;
    s.put_text(std::string(79, 'x'));
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 80);
    // The 80th character fills the last cell, and the cursor moves on with that same write instead
    // of waiting for a next one.
    s.put_text("y");
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(s.cell(1, 80).code, 'y');
}

TEST(ScreenWrite, FitTestMovesAWholeTextToTheNextRow) {
    Screen s;
    s.locate(3, 75);
    s.put_text("0123456789");  // 10 characters do not fit in columns 75-80
    // substr counts from 0, so 74 is column 75; the six cells left over on row 3 must stay
    // untouched.
    EXPECT_EQ(s.row_text(3).substr(74), std::string(6, ' '));
    EXPECT_EQ(s.row_text(4).substr(0, 10), "0123456789");
    EXPECT_EQ(s.column(), 11);

    s.locate(6, 75);
    s.put_text("abcdef");  // exactly 81 - 75 characters fit
    EXPECT_EQ(s.row_text(6).substr(74), "abcdef");
    EXPECT_EQ(s.row(), 7);
    EXPECT_EQ(s.column(), 1);
}

TEST(ScreenWrite, TextLongerThanARowStartsOnANewRowEvenFromColumn1) {
    Screen s;
    s.locate(2, 1);
    // 81 characters exceed the 80 cells left even from column 1, so the fit test still moves down
    // and row 2 stays blank. Row 3 then takes 80 characters and row 4 the last one, which leaves
    // the cursor in column 2.
    s.put_text(std::string(81, 'z'));
    EXPECT_EQ(s.row_text(2), std::string(80, ' '));
    EXPECT_EQ(s.row_text(3), std::string(80, 'z'));
    EXPECT_EQ(s.cell(4, 1).code, 'z');
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.column(), 2);
}

TEST(ScreenWrite, EmptyTextDoesNotMove) {
    Screen s;
    s.locate(5, 80);
    s.put_text("");
    EXPECT_EQ(s.row(), 5);
    EXPECT_EQ(s.column(), 80);
}

TEST(ScreenScroll, EndLineOnRow24And25ScrollsRows1To24Only) {
    for (int from_row : {24, 25}) {
        SCOPED_TRACE(from_row);
        Screen s = lettered_screen();
        // Set after the letters are written, so that background 4 marks the cells the scroll
        // brings in.
        s.set_colour(7, 4);
        s.locate(from_row, 10);
        s.end_line();
        EXPECT_EQ(s.row(), 24);
        EXPECT_EQ(s.column(), 1);
        // Each row moves up by one: the 'A' is lost, 'B' reaches row 1 and the 'X' of row 24 lands
        // on row 23.
        EXPECT_EQ(s.cell(1, 1).code, 'B');
        EXPECT_EQ(s.cell(23, 1).code, 'X');
        EXPECT_EQ(s.row_text(24), std::string(80, ' '));
        EXPECT_EQ(s.cell(24, 40).colour.background, 4) << "the new row takes the current colour";
        EXPECT_EQ(s.cell(25, 1).code, 'Y') << "row 25 never scrolls";
    }
}

TEST(ScreenScroll, WritingTheLastCellOfRow24ScrollsAtOnce) {
    Screen s = lettered_screen();
    s.locate(24, 80);
    s.put_text("!");
    // The character is stored at row 24, column 80 first, and the line advance then carries it up
    // with its row.
    EXPECT_EQ(s.cell(23, 80).code, '!');
    EXPECT_EQ(s.cell(23, 1).code, 'X');
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.column(), 1);
}

TEST(ScreenTab, TargetsAndSpaces) {
    struct Row {
        int from_column;
        int n;
        int row_after;
        int column_after;
        const char* why;
    };
    // Targets from 81 to 256 wrap by the 80-column width: 90 - 80 = 10 and 256 - 3 * 80 = 16. 257
    // would wrap to 17, but it is out of range and aims at column 1 like 0 and the negatives.
    const Row rows[] = {
        {2, 79, 1, 79, "writes columns 2-78"},
        {79, 79, 1, 79, "already there: nothing"},
        {1, 1, 1, 1, "column 1 to column 1: nothing"},
        {79, 1, 2, 1, "beyond the target: new row, nothing written"},
        {5, 0, 2, 1, "0 aims at column 1"},
        {5, -3, 2, 1, "negative aims at column 1"},
        {5, 81, 2, 1, "81 aims at column 1"},
        {5, 257, 2, 1, "above 256 aims at column 1"},
        {5, 256, 1, 16, "256 aims at column 16"},
        {20, 90, 2, 10, "90 aims at column 10, beyond the cursor"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Screen s;
        // With row 1 full of '#', any space found there later was written by tab_to.
        s.put_text(std::string(80, '#'));
        s.locate(1, r.from_column);
        s.set_colour(0, 2);
        s.tab_to(r.n);
        EXPECT_EQ(s.row(), r.row_after);
        EXPECT_EQ(s.column(), r.column_after);
        int spaces = 0;
        for (int c = 1; c <= 80; ++c) spaces += s.cell(1, c).code == ' ' ? 1 : 0;
        // Spaces run from the starting column up to the one before the target: from 2 to 79 that
        // is 77, from 5 to 16 it is 11. A move to the next row writes none.
        const int expected = r.row_after == 1 ? r.column_after - r.from_column : 0;
        EXPECT_EQ(spaces, expected);
        if (expected > 0) {
            EXPECT_EQ(s.cell(1, r.from_column).colour.background, 2);
        }
    }
}

TEST(ScreenColour, ClearScreenFillsAll25RowsAndHomes) {
    Screen s;
    s.locate(10, 10);
    s.set_colour(14, 1);
    s.clear_screen();
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 1);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.cell(row, 80), (Cell{' ', Colour{14, 1, false}})) << row;
}

TEST(ScreenColour, BlinkAndBackgroundFold) {
    Screen s;
    // 18 is 16 + 2, which gives blink with foreground 2; background 9 folds to 9 - 8 = 1, and 8
    // below folds to 0.
    s.set_colour(18, 9);
    EXPECT_EQ(s.colour(), (Colour{2, 1, true}));
    s.set_colour(15, 8);
    EXPECT_EQ(s.colour(), (Colour{15, 0, false}));
}

TEST(ScreenFault, BadArgumentsEndWithFault5) {
    // The locate cases lie one step outside rows 1-25 and columns 1-80. The empty string is
    // refused because repeat_char repeats the first character of its text, as "xyz" giving "xxx"
    // shows below.
    const std::pair<const char*, std::function<void(Screen&)>> cases[] = {
        {"set_colour(32, 0)", [](Screen& s) { s.set_colour(32, 0); }},
        {"set_colour(7, 16)", [](Screen& s) { s.set_colour(7, 16); }},
        {"set_colour(-1, 0)", [](Screen& s) { s.set_colour(-1, 0); }},
        {"locate(26, 1)", [](Screen& s) { s.locate(26, 1); }},
        {"locate(0, 1)", [](Screen& s) { s.locate(0, 1); }},
        {"locate(1, 0)", [](Screen& s) { s.locate(1, 0); }},
        {"locate(1, 81)", [](Screen& s) { s.locate(1, 81); }},
        {"repeat_char(-1, 219)", [](Screen&) { repeat_char(-1, 219); }},
        {"repeat_char(32768, 219)", [](Screen&) { repeat_char(32768, 219); }},
        {"repeat_char(3, 256)", [](Screen&) { repeat_char(3, 256); }},
        {"repeat_char(2, \"\")", [](Screen&) { repeat_char(2, ""); }},
    };
    for (const auto& [name, action] : cases) {
        Screen s;
        EXPECT_EQ(fault_of([&] { action(s); }), FAULT_BAD_ARGUMENT) << name;
    }
    Screen s;
    // The far corner is still a valid position, and a count of 0 is valid too and gives an empty
    // string.
    EXPECT_EQ(fault_of([&] { s.locate(25, 80); }), 0);
    EXPECT_EQ(repeat_char(0, 219), "");
    EXPECT_EQ(repeat_char(75, " "), std::string(75, ' '));
    EXPECT_EQ(repeat_char(3, "xyz"), "xxx");
}

}  // namespace
}  // namespace tax90
