// The real program on a 25x80 pty with libvterm as its terminal: the
// disclaimer and the introduction cell for cell with their colours, any key
// moving on, and the terminal given back as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "support/golden.hpp"
#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

constexpr auto SCREEN_WAIT = 10s;
constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

// What one cell must show: its character and, unless it is a blank, its
// foreground. Every cell of these screens has background 0 and no blink.
struct ExpectedCell {
    char32_t ch = U' ';
    int foreground = 0;
};
using ExpectedScreen = std::array<std::array<ExpectedCell, COLUMNS>, ROWS>;

// Code page 437 block glyphs as the terminal shows them.
constexpr char32_t FULL_BLOCK = U'\u2588';  // 219
constexpr char32_t LOWER_HALF = U'\u2584';  // 220
constexpr char32_t LEFT_HALF = U'\u258C';   // 221
constexpr char32_t RIGHT_HALF = U'\u2590';  // 222
constexpr char32_t UPPER_HALF = U'\u2580';  // 223

struct Frame {
    int first_row;
    int colour;
    char32_t top, left, right, bottom;
};

struct Text {
    int row;
    int column;
    int colour;
    std::string_view text;
};

// A frame of 22 rows whose right side is column 79; column 80 stays blank.
void draw(ExpectedScreen& screen, const Frame& frame) {
    auto put = [&screen](int row, int column, char32_t ch, int colour) {
        screen[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = ExpectedCell{ch, colour};
    };
    for (int column = 1; column <= 79; ++column) {
        put(frame.first_row, column, frame.top, frame.colour);
        put(frame.first_row + 21, column, frame.bottom, frame.colour);
    }
    for (int row = frame.first_row + 1; row <= frame.first_row + 20; ++row) {
        put(row, 1, frame.left, frame.colour);
        put(row, 79, frame.right, frame.colour);
    }
}

void write(ExpectedScreen& screen, std::span<const Text> texts) {
    for (const Text& t : texts)
        for (std::size_t i = 0; i < t.text.size(); ++i)
            screen[static_cast<std::size_t>(t.row - 1)][static_cast<std::size_t>(t.column - 1) + i] =
                ExpectedCell{static_cast<char32_t>(t.text[i]), t.colour};
}

// The start screens as the program's author laid them out.
constexpr std::array DISCLAIMER_TEXTS = {
    Text{10, 30, 11, "DISCLAIMER"},
    Text{12, 7, 11, "In no event will the Author be liable for any damages, including any"},
    Text{13, 7, 11, "lost profits, lost savings, higher taxes, higher estimates, or other"},
    Text{14, 7, 11, "incidental or consequential damages arising out of the use of this  "},
    Text{15, 7, 11, "program, even if the Author has been advised of the possibility of  "},
    Text{16, 7, 11, "such damages, or for any claim by any other party.                  "},
    Text{20, 20, 2, "Press any key to continue"},
};

constexpr std::array INTRODUCTION_TEXTS = {
    Text{1, 4, 11, "90KOVRIN Version 1.0"},
    Text{1, 60, 11, " Vantreluscoda"},
    Text{5, 15, 12, "This program will estimate your 1990 Federal Income Tax."},
    Text{7, 15, 12, "The Standard Deduction is $5,450 for Married Filing Jointly"},
    Text{8, 15, 12, "$3,250 for Single, $4,750 for Head of Household, and $2,725"},
    Text{9, 15, 12, "for Married Filing Separately."},
    Text{11, 15, 12, "Personal exemption has increased to $2050 for each individual."},
    Text{12, 15, 12, "Remember personal interest is only 10% instead of 20% in 1990."},
    Text{14, 15, 12, "It will also estimate an AMENDED return, anytime during the"},
    Text{15, 15, 12, "year."},
    Text{17, 15, 12, "PLEASE SEND $5 IF YOU'D LIKE TO BE INCLUDED IN AN UPDATE."},
    Text{20, 20, 2, "Press any key to continue."},
};

ExpectedScreen disclaimer_screen() {
    ExpectedScreen screen{};
    draw(screen, Frame{2, 13, FULL_BLOCK, FULL_BLOCK, FULL_BLOCK, FULL_BLOCK});
    write(screen, DISCLAIMER_TEXTS);
    return screen;
}

ExpectedScreen introduction_screen() {
    ExpectedScreen screen{};
    draw(screen, Frame{1, 5, LOWER_HALF, LEFT_HALF, RIGHT_HALF, UPPER_HALF});
    write(screen, INTRODUCTION_TEXTS);
    return screen;
}

std::string code_point(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

// Empty when the terminal shows the expected screen; otherwise the first
// few differing cells and the whole screen. A blank shows only its
// background, so its foreground is not compared.
std::string differences(const PtyProgram& p, const ExpectedScreen& want, int limit = 8) {
    std::string out;
    int found = 0;
    for (int row = 1; row <= ROWS && found < limit; ++row) {
        for (int column = 1; column <= COLUMNS && found < limit; ++column) {
            const ExpectedCell& e = want[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
            const bool blank = e.ch == U' ';
            std::string what;
            if (p.char_at(row, column) != e.ch)
                what += " character " + code_point(p.char_at(row, column)) + " (want " + code_point(e.ch) + ")";
            if (p.background(row, column) != 0) what += " background " + std::to_string(p.background(row, column));
            if (!blank && p.foreground(row, column) != e.foreground)
                what +=
                    " foreground " + std::to_string(p.foreground(row, column)) + " (want " + std::to_string(e.foreground) + ")";
            if (!blank && (p.blink(row, column) || p.other_attributes(row, column))) what += " attributes";
            if (what.empty()) continue;
            out += "row " + std::to_string(row) + " column " + std::to_string(column) + ":" + what + "\n";
            ++found;
        }
    }
    if (!out.empty()) out += p.screen_text();
    return out;
}

bool shows(const PtyProgram& p, const ExpectedScreen& want) { return differences(p, want, 1).empty(); }

class StartScreens : public ::testing::Test {
protected:
    // Waits for the whole disclaimer; a test cannot go on without it.
    void reach_disclaimer() {
        const ExpectedScreen want = disclaimer_screen();
        ASSERT_TRUE(program.wait_until([&](const PtyProgram& p) { return shows(p, want); }, SCREEN_WAIT))
            << differences(program, want);
    }
    void reach_introduction(std::string_view key) {
        ASSERT_NO_FATAL_FAILURE(reach_disclaimer());
        program.send(key);
        const ExpectedScreen want = introduction_screen();
        ASSERT_TRUE(program.wait_until([&](const PtyProgram& p) { return shows(p, want); }, SCREEN_WAIT))
            << differences(program, want);
    }

    PtyProgram program{TAX90_PROGRAM};
};

TEST_F(StartScreens, DisclaimerWaitsInRawModeWithoutCursor) {
    ASSERT_NO_FATAL_FAILURE(reach_disclaimer());
    EXPECT_FALSE(program.cursor_visible());
    EXPECT_FALSE(program.output_ended());
    // Every key at once, unechoed, and Ctrl+C a key rather than a signal.
    const tcflag_t lflag = program.settings_now().c_lflag;
    EXPECT_EQ(0u, lflag & static_cast<tcflag_t>(ICANON | ECHO | ISIG)) << std::oct << lflag;
}

struct StartKey {
    const char* name;
    std::string_view bytes;
};
void PrintTo(const StartKey& key, std::ostream* os) { *os << key.name; }

class AnyKeyAtTheDisclaimer : public StartScreens, public ::testing::WithParamInterface<StartKey> {};

TEST_P(AnyKeyAtTheDisclaimer, ShowsTheIntroduction) {
    ASSERT_NO_FATAL_FAILURE(reach_introduction(GetParam().bytes));
    EXPECT_FALSE(program.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Keys, AnyKeyAtTheDisclaimer,
                         ::testing::Values(StartKey{"letter", "x"},
                                           // an extended key, as xterm sends it
                                           StartKey{"down_arrow", xterm::DOWN},
                                           // three bytes of another form (SS3)
                                           StartKey{"f1", xterm::F1},
                                           // only the short wait tells it from a sequence's start
                                           StartKey{"lone_esc", xterm::ESC}),
                         [](const ::testing::TestParamInfo<StartKey>& info) { return std::string(info.param.name); });

// What follows the introduction is the worksheet; all that is certain here
// is that a key leaves the introduction: either something new is drawn, or
// the program ends with status 0 and the terminal as it was.
TEST_F(StartScreens, KeyAtTheIntroductionMovesOn) {
    ASSERT_NO_FATAL_FAILURE(reach_introduction(xterm::DOWN));
    program.send("x");
    const ExpectedScreen intro = introduction_screen();
    ASSERT_TRUE(program.wait_until([&](const PtyProgram& p) { return p.output_ended() || !shows(p, intro); }, SCREEN_WAIT))
        << "the introduction stayed after a key\n"
        << program.screen_text();
    if (program.output_ended()) {
        const ExitStatus status = program.wait_exit(SCREEN_WAIT);
        EXPECT_TRUE(status.exited && status.code == 0) << status.describe();
        EXPECT_EQ("", termios_differences(program.settings_before(), program.settings_now()));
        EXPECT_TRUE(program.cursor_visible());
    }
}

TEST_F(StartScreens, SigtermRestoresTheTerminalAndEndsByTheSignal) {
    ASSERT_NO_FATAL_FAILURE(reach_introduction("x"));
    ASSERT_TRUE(program.signal(SIGTERM));
    const ExitStatus status = program.wait_exit(SCREEN_WAIT);
    EXPECT_TRUE(status.signalled && status.signal == SIGTERM) << status.describe();
    EXPECT_EQ("", termios_differences(program.settings_before(), program.settings_now()));
    EXPECT_TRUE(program.cursor_visible());
    EXPECT_TRUE(program.pen_is_reset());
    // The handler only resets; it draws nothing over the last screen.
    EXPECT_TRUE(shows(program, introduction_screen())) << differences(program, introduction_screen());
}

// The whole screens as the browser edition's tests expect them too, and the
// worksheet they lead to.
TEST_F(StartScreens, MatchTheSharedExpectedScreens) {
    for (const std::string_view golden : {"disclaimer", "introduction", "worksheet"}) {
        ASSERT_TRUE(program.wait_until(shows_golden(golden), SCREEN_WAIT)) << golden_difference(program, golden);
        program.send(" ");
    }
}

// How many erases (of the screen, of a row's end, of a run of cells: CSI J,
// K, X) the bytes send while a background colour is set. A terminal that
// does not erase with the current background shows its own background
// there instead of the screen's colour.
int erases_with_colour(std::string_view bytes) {
    int count = 0;
    bool background_set = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        if (end == bytes.size()) break;
        const std::string_view params = bytes.substr(i + 2, end - i - 2);
        const char final = bytes[end];
        if (final == 'm') {
            std::size_t at = 0;
            while (at <= params.size()) {
                const std::size_t semi = std::min(params.find(';', at), params.size());
                const std::string_view p = params.substr(at, semi - at);
                const int n = p.empty() ? 0 : std::stoi(std::string(p));
                if (n == 0 || n == 49) background_set = false;
                if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) background_set = true;
                at = semi + 1;
            }
        } else if ((final == 'J' || final == 'K' || final == 'X') && background_set) {
            ++count;
        }
        i = end;
    }
    return count;
}

// Blanks go out as erases only where the terminal fills them with the
// current background: xterm and tmux (whose panes may say TERM=screen, with
// TMUX set). GNU screen and a terminal the program does not know get every
// blank as a space, so their own background never shows through.
TEST(Erases, OnlyWhereTheTerminalErasesWithTheBackground) {
    struct Case {
        const char* term;
        const char* tmux;  // TMUX in the environment; "" as if unset
        bool erases;
    };
    const Case cases[] = {
        {"xterm-256color", "", true},   {"tmux-256color", "", true}, {"screen-256color", "/tmp/tmux-0/default,1,0", true},
        {"screen-256color", "", false}, {"screen", "", false},       {"vt220", "", false},
    };
    for (const Case& c : cases) {
        PtyOptions options;
        options.term = c.term;
        options.env = {std::string("TMUX=") + c.tmux};
        PtyProgram program(TAX90_PROGRAM, options);
        ASSERT_TRUE(pass_start_screens(program, SCREEN_WAIT)) << c.term << "\n" << program.screen_text();
        ASSERT_TRUE(program.wait_until(shows_golden("worksheet"), SCREEN_WAIT))
            << c.term << golden_difference(program, "worksheet");
        const int erases = erases_with_colour(program.output());
        if (c.erases)
            EXPECT_GT(erases, 0) << c.term << " TMUX=" << c.tmux;
        else
            EXPECT_EQ(erases, 0) << c.term << " TMUX=" << c.tmux;
    }
}

// The restore checks above mean something only if settings a program leaves
// changed are still seen once it has gone.
TEST(PtyHarness, SeesSettingsAProgramLeavesChanged) {
    PtyOptions options;
    options.args = {"-c", "stty raw -echo"};
    PtyProgram shell{"/bin/sh", options};
    const ExitStatus status = shell.wait_exit(SCREEN_WAIT);
    ASSERT_TRUE(status.exited && status.code == 0) << status.describe();
    EXPECT_NE("", termios_differences(shell.settings_before(), shell.settings_now()));
}

}  // namespace
}  // namespace tax90::test
