// The key queue and soft keys, line entry's prompt, echo and editing, and
// the fault report, on a console driven by scripted keys.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "support/scripted_keys.hpp"

namespace tax90 {
namespace {

using test::F10;
using test::F9;
using test::ScriptedConsole;

// Drives a Console with keys scripted beforehand and reads its screen back cell by cell. A script
// without a final Enter runs dry and leaves the entry through ScriptExhausted, which lets a test
// look at the console in the middle of an entry. Each console test builds its own ScriptedConsole,
// so no binding, colour or cursor position passes from one to another. The last tests need no
// console: they call the checked arithmetic directly and look at the Fault it throws.
TEST(SoftKeys, BoundKeyDeliversItsTextOneCharacterAtATime) {
    ScriptedConsole t;
    t.console.define_soft_key(9, "-1\r");
    t.keys.press(F9);
    t.keys.type("x");
    EXPECT_EQ(t.console.poll_key(), "-");
    EXPECT_EQ(t.console.poll_key(), "1");
    EXPECT_EQ(t.console.poll_key(), "\r");
    EXPECT_EQ(t.console.poll_key(), "x");
    EXPECT_EQ(t.console.poll_key(), "");
}

TEST(SoftKeys, UnboundAndModifiedFunctionKeysGiveTheirExtendedCodes) {
    ScriptedConsole t;
    t.console.define_soft_key(1, "A\r");
    t.keys.press(F10);
    t.keys.press(extended_key(PC_SHIFT_F1));  // Shift+F1 is not the bound F1
    t.keys.press(extended_key(PC_UP));
    // The length is given because the code begins with a NUL character, at which a plain literal
    // would end.
    EXPECT_EQ(t.console.poll_key(), std::string("\0\x44", 2));
    EXPECT_EQ(t.console.poll_key(), std::string("\0\x54", 2));
    EXPECT_EQ(t.console.poll_key(), std::string("\0\x48", 2));
}

TEST(SoftKeys, TextIsCutTo15AndRebindingLeavesTheQueue) {
    ScriptedConsole t;
    // Of these 20 letters the first 15, A to O, are kept.
    t.console.define_soft_key(9, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(t.console.screen().row(), 1);  // binding writes nothing
    t.keys.press(F9);
    // Both presses are queued before the first read, yet only the first is turned into text with
    // the binding in force now; the second waits as a key until it is reached.
    t.keys.press(F9);
    EXPECT_EQ(t.console.poll_key(), "A");
    t.console.define_soft_key(9, "z");
    std::string rest;
    // One of the 15 characters has been read, so 14 reads empty the queue up to O.
    for (int i = 0; i < 14; ++i) rest += t.console.poll_key();
    EXPECT_EQ(rest, "BCDEFGHIJKLMNO") << "queued characters keep the old binding";
    EXPECT_EQ(t.console.poll_key(), "z") << "the next press takes the binding in force";
    // An empty text removes the binding, and F9 gives its extended code once more.
    t.console.define_soft_key(9, "");
    t.keys.press(F9);
    EXPECT_EQ(t.console.poll_key(), std::string("\0\x43", 2)) << "unbound again";
}

TEST(SoftKeys, QueuedCharacterGoesToTheNextRead) {
    ScriptedConsole t;
    t.console.define_soft_key(9, "Q\r");
    t.keys.press(F9);
    EXPECT_EQ(t.console.poll_key(), "Q");
    // poll_key took the "Q" and left the Enter, so the entry that starts here ends without a
    // character and moves from row 3 to row 4.
    t.console.locate(3, 10);
    EXPECT_EQ(t.console.input_text(), "") << "the queued Enter ends the entry at once";
    EXPECT_EQ(t.console.screen().row(), 4);
}

TEST(SoftKeys, CtrlCIsAnOrdinaryKey) {
    ScriptedConsole t;
    t.keys.type("\x03");
    EXPECT_EQ(t.console.poll_key(), "\x03");
}

TEST(LineEntry, PromptEchoAndLineAdvance) {
    ScriptedConsole t;
    t.console.locate(5, 30);
    t.console.set_colour(11, 0);
    t.keys.line("1234");
    EXPECT_EQ(t.console.input_number(), 1234.0F);
    // The prompt takes columns 30 and 31 and the digits 32 to 35; the last space shows that
    // nothing follows the answer.
    EXPECT_EQ(t.text(5, 30, 7), "? 1234 ");
    // Column 33 holds the typed 2, so this checks the colour of the echo and not that of the
    // prompt.
    EXPECT_EQ(t.console.screen().cell(5, 33).colour.foreground, 11);
    EXPECT_EQ(t.console.screen().row(), 6);
    EXPECT_EQ(t.console.screen().column(), 1);
    EXPECT_FALSE(t.console.cursor_visible()) << "hidden again after the entry";
}

TEST(LineEntry, CursorVisibleDuringEntry) {
    ScriptedConsole t;
    // No Enter follows, so the entry is cut off while the console is still waiting and the cursor
    // state can be seen.
    t.keys.type("7");
    EXPECT_THROW(t.console.input_number(), test::ScriptExhausted);
    EXPECT_TRUE(t.console.cursor_visible());
    ASSERT_FALSE(t.output.frames.empty());
    // This is the terminal sequence that shows the cursor. Finding it in the first frame means the
    // cursor appears before any key is taken.
    EXPECT_NE(t.output.frames.front().find("\x1b[?25h"), std::string::npos) << "shown for the first key";
}

TEST(LineEntry, EditingKeys) {
    struct Row {
        std::vector<KeyCode> keys;
        std::string answer;
        const char* why;
    };
    const KeyCode BS = KEY_BACKSPACE, ESC = KEY_ESC, LEFT = extended_key(PC_LEFT);
    const Row rows[] = {
        {{'1', '2', BS, '3'}, "13", "Backspace removes the last character"},
        {{'1', LEFT, '4'}, "4", "Left deletes like Backspace"},
        {{'1', '2', ESC, '5'}, "5", "Esc clears the line"},
        {{'1', '2', ' ', '5'}, "12 5", "a space is typed like any character (12 5 reads as 12)"},
        {{BS, ESC, '6'}, "6", "editing an empty line does nothing"},
        {{'1', extended_key(PC_RIGHT), extended_key(PC_DELETE), extended_key(PC_HOME), KEY_TAB, 3, 200, '2'},
         "12",
         "Right, Delete, Home, Tab, Ctrl+C and codes above 126 are ignored"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // A new console for each row keeps the text of one row off the screen of the next.
        ScriptedConsole t;
        t.console.locate(2, 10);
        for (KeyCode k : r.keys) t.keys.press(k);
        t.keys.press(KEY_ENTER);
        EXPECT_EQ(t.console.input_text(), r.answer);
        // Ten columns are compared, two for the prompt and eight for the answer padded with
        // spaces, so a character removed from the answer but left on the screen would fail the
        // row.
        EXPECT_EQ(t.text(2, 10, 10), "? " + r.answer + std::string(8 - r.answer.size(), ' '));
    }
}

TEST(LineEntry, AnswerWrapsAndBackspaceReturnsToTheRowAbove) {
    ScriptedConsole t;
    t.console.locate(3, 70);
    t.keys.type("12345678901");  // "? " at 70-71, digits 72-80, then row 4
    // The first two Backspaces remove the digits in row 4, the third the 9 in column 80 of row 3,
    // so the cursor has to cross the row boundary backwards.
    t.keys.press(KEY_BACKSPACE);
    t.keys.press(KEY_BACKSPACE);
    t.keys.press(KEY_BACKSPACE);
    EXPECT_THROW(t.console.input_text(), test::ScriptExhausted);
    EXPECT_EQ(t.text(3, 70), "? 12345678 ");
    EXPECT_EQ(t.text(4, 1, 2), "  ");
    EXPECT_EQ(t.console.screen().row(), 3);
    EXPECT_EQ(t.console.screen().column(), 80) << "the cursor stays on the blanked cell";
}

TEST(LineEntry, At255CharactersFurtherCharactersAreIgnored) {
    ScriptedConsole t;
    t.keys.type(std::string(255, '7'));
    // The 8 and the 9 are dropped, not held back: Backspace then removes the last 7, and the 5
    // takes its place as character 255. Had they been kept, Backspace would have removed the 9.
    t.keys.type("89");
    t.keys.press(KEY_BACKSPACE);
    t.keys.type("5");
    t.keys.press(KEY_ENTER);
    EXPECT_EQ(t.console.read_answer_line(), std::string(254, '7') + "5");
}

TEST(LineEntry, F9AfterTypingAppendsItsText) {
    ScriptedConsole t;
    t.console.define_soft_key(9, "-1\r");
    t.keys.type("5");
    // The line becomes "5-1" and ends with the Enter of the binding. The number stops at the
    // second sign, so F9 gives the exit answer only on an empty line.
    t.keys.press(F9);
    EXPECT_EQ(t.console.input_number(), 5.0F) << "the line 5-1 reads as 5";
}

TEST(FaultReport, BeginsOnTheRowBelowInLightGrey) {
    ScriptedConsole t;
    t.console.set_colour(14, 1);
    t.console.locate(7, 33);
    t.console.stop_on_fault(Fault{FAULT_OVERFLOW, 105});
    // The report starts in column 1 of the next row although the cursor stood in column 33.
    EXPECT_EQ(t.text(8, 1, 26), "Error 6  at pgm-ctr: 105  ") << "the report ends with a space";
    // Colour 14 on 1 was in force before the fault, so 7 on 0 shows that the report sets its own.
    EXPECT_EQ(t.console.screen().cell(8, 1).colour, (Colour{7, 0, false}));
}

TEST(FaultReport, FromRow24ScrollsFirstAndIsNotMovedByTheFitTest) {
    ScriptedConsole t;
    t.console.locate(24, 70);
    t.console.put_text("x");
    // Writing the "x" moved the cursor, so it is put back on row 24. The report then has no row
    // below, and the "x" must turn up one row higher after the scroll.
    t.console.locate(24, 70);
    t.console.stop_on_fault(Fault{FAULT_DIVISION_BY_ZERO, 3});
    EXPECT_EQ(t.text(23, 70, 1), "x");
    EXPECT_EQ(t.text(24, 1, 25), "Error 11  at pgm-ctr: 3  ");
}

}  // namespace
}  // namespace tax90

namespace tax90 {
namespace {

// Gives the number of the fault that the action throws, or 0 if it throws none. Other exceptions
// pass through and fail the test.
int fault_number(const std::function<void()>& action) {
    try {
        action();
    } catch (const Fault& f) {
        return f.number;
    }
    return 0;
}

TEST(CheckedArithmetic, StoreRoundsToSingleAndFaultsBeyondIt) {
    EXPECT_EQ(store_amount(0.1, 1), 0.1F);
    EXPECT_EQ(store_amount(3.4028234663852886e38, 1), std::numeric_limits<float>::max());
    // Half the smallest denormal single is about 7E-46, so 1E-50 rounds to 0. Only values that are
    // too large fault.
    EXPECT_EQ(store_amount(1e-50, 1), 0.0F) << "too small is 0, silently";
    EXPECT_EQ(fault_number([] { store_amount(3.5e38, 1); }), FAULT_OVERFLOW);
    EXPECT_EQ(fault_number([] { store_amount(-1e39, 1); }), FAULT_OVERFLOW);
    // Written out because fault_number drops the location, which is what this case checks.
    try {
        store_amount(1e300, 42);
        ADD_FAILURE() << "no fault";
    } catch (const Fault& f) {
        EXPECT_EQ(f.location, 42) << "the location tells where";
    }
}

TEST(CheckedArithmetic, DivisionByZeroFaults) {
    EXPECT_EQ(checked_divide(1000, 4, 1), 250.0);
    EXPECT_EQ(fault_number([] { checked_divide(5, 0, 1); }), FAULT_DIVISION_BY_ZERO);
    EXPECT_EQ(fault_number([] { checked_divide(0, 0, 1); }), FAULT_DIVISION_BY_ZERO) << "0/0 too";
    // -0.0 compares equal to 0. Plain floating-point division would give an infinity here, and a
    // NaN for 0/0, without any fault.
    EXPECT_EQ(fault_number([] { checked_divide(5, -0.0, 1); }), FAULT_DIVISION_BY_ZERO);
}

}  // namespace
}  // namespace tax90
