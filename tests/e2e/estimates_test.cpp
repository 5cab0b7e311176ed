// Whole regular and amended estimates on the real program through a
// terminal emulator: the results where they stand, the endings, and the
// terminal given back.
#include <gtest/gtest.h>

#include "support/golden.hpp"
#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

// The upper limit for one wait, not a fixed pause.
constexpr auto WAIT = 10s;

void to_worksheet(PtyProgram& p) { ASSERT_TRUE(pass_start_screens(p, WAIT)) << p.screen_text(); }

// Waits for a whole expected screen, shared with the browser edition's tests.
void expect_screen(PtyProgram& p, std::string_view golden) {
    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well. The difference is worked out only for the failure message.
    ASSERT_TRUE(p.wait_until(shows_golden(golden), WAIT)) << golden_difference(p, golden);
}

TEST(EstimatesEndToEnd, RegularEstimateToYouOweIrsThenNo) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    // The four answers are sent ahead in one go, each closed by its own Return; the wait that
    // follows is for the prompt that comes after the last of them.
    p.send("S\r2\r30000\r0\r");
    ASSERT_TRUE(p.wait_until(shows(10, 2, "(R)egular or (A)mended"), WAIT)) << p.screen_text();
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-line-6"));
    EXPECT_EQ(p.row_text(9, 30, 8), "  $3,814");
    // The amount is right-aligned in eight cells from column 30, so column 37 is its last digit
    // and the colour read is not that of the padding.
    EXPECT_EQ(p.foreground(9, 37), 11);
    // This prompt takes a single key, without a Return.
    p.send("R");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-line-7"));
    p.send("100\r13.5\r10000\r0\r0\r5000\r1000\r500\r");
    ASSERT_TRUE(p.wait_until(shows(17, 22, "Press <RETURN> at question mark"), WAIT)) << p.screen_text();
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-result"));
    EXPECT_EQ(p.row_text(13, 40, 11), "YOU OWE IRS");
    // The 500 typed last comes off the 3,782 of row 10: 3,782 - 500 = 3,282.
    EXPECT_EQ(p.row_text(13, 70, 8), "  $3,282");
    EXPECT_EQ(p.foreground(13, 77), 5);
    EXPECT_EQ(p.row_text(10, 70, 8), "  $3,782");
    EXPECT_TRUE(p.cursor_visible()) << "the pause field shows the cursor";
    EXPECT_EQ(p.cursor_row(), 17);
    EXPECT_EQ(p.cursor_column(), 72);
    p.send("\r");
    ASSERT_TRUE(p.wait_until(shows(23, 22, "Would you like to try another (Y or N)"), WAIT)) << p.screen_text();
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-try-another"));
    EXPECT_EQ(p.foreground(23, 22), 14);
    p.send("N");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0);
    // The emulator keeps its screen after the program has exited, so these rows show what was left
    // behind: N here blanks all 25, while the amended ending leaves its screen standing.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(p.row_text(row), std::string(80, ' ')) << "row " << row << " after N";
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    EXPECT_TRUE(p.cursor_visible());
}

TEST(EstimatesEndToEnd, AmendedEstimateWithInstallmentsThenNoKeepsTheScreen) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    p.send("S\r2\r30000\r0\r");
    ASSERT_TRUE(p.wait_until(shows(10, 2, "(R)egular or (A)mended"), WAIT)) << p.screen_text();
    // A small letter is accepted as well; the regular estimate answers the same prompt with a
    // capital.
    p.send("a");
    ASSERT_TRUE(p.wait_until(shows(1, 30, " AMENDED ESTIMATE "), WAIT)) << p.screen_text();
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-line-2"));
    EXPECT_EQ(p.row_text(3, 45, 8), "  $3,814") << "line 1 is line 6 of the worksheet";
    p.send("100\r200\r300\r");
    ASSERT_TRUE(p.wait_until(shows(11, 3, "Press 4, if not press return.     "), WAIT)) << p.screen_text();
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-installment-question"));
    EXPECT_EQ(p.row_text(8, 45, 8), "    $600");
    EXPECT_EQ(p.row_text(9, 45, 8), "  $3,214");
    p.send("\r");  // not before Apr 16
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-june-question"));
    p.send("3\r");  // before June 16
    ASSERT_TRUE(p.wait_until(shows(19, 3, "WOULD YOU LIKE ANOTHER (Y/N)?"), WAIT)) << p.screen_text();
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-schedule"));
    // With the answer 3, row 15 stays blank and the amount is spread over the three dates below:
    // 3,214 / 3 = 1,071.33, shown as 1,071.
    EXPECT_EQ(p.row_text(15, 3, 12), std::string(12, ' '));
    EXPECT_EQ(p.row_text(16, 3, 8), "JUNE 15 ");
    EXPECT_EQ(p.row_text(17, 3, 8), "SEPT 15 ");
    EXPECT_EQ(p.row_text(18, 3, 12), "JAN 15, 1991");
    for (int row = 16; row <= 18; ++row) EXPECT_EQ(p.row_text(row, 45, 8), "  $1,071") << "a third of 3,214, row " << row;
    EXPECT_EQ(p.foreground(19, 3), 12);
    EXPECT_EQ(p.foreground(16, 3), 14);
    p.send("n");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(p.row_text(1, 30, 18), " AMENDED ESTIMATE ") << "the amended screen stays visible";
    EXPECT_EQ(p.row_text(18, 45, 8), "  $1,071");
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    // The same golden screen matched before the "n", so the key and the exit may change nothing on
    // it.
    EXPECT_EQ(golden_difference(p, "amended-schedule"), "") << "the last screen stays whole";
}

TEST(EstimatesEndToEnd, IncomeTooLargeForSinglePrecisionStopsWithTheFaultReport) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    // 1E39 is above the largest single-precision value, about 3.4E38. The program ends on this
    // answer, so no further keys are sent.
    p.send("S\r2\r1E39\r");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    // A fault also ends with status 0, so only the screen compared below tells this ending from a
    // normal one.
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(golden_difference(p, "fault-overflow"), "");
}

}  // namespace
}  // namespace tax90::test
