// tax90.exe under Wine on a pseudo-terminal: Wine's console draws what the
// program writes through the console API as escape sequences and turns the
// bytes typed into key events. The screens against the shared expected
// ones, the worked example, the keys, every way out giving the terminal
// back, the window too small at the start, and the command line. The
// program is named by TAX90_E2E_PROGRAM: a script that starts tax90.exe
// under Wine (make windows-test writes it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "support/golden.hpp"
#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

// A start on a prefix whose server is running takes about a second; the
// rest is room for a slow machine.
constexpr auto WAIT = 20s;

// How the program's Ctrl+C end reaches a Linux parent: Windows' exit code
// STATUS_CONTROL_C_EXIT (0xC000013A), of which a Unix status keeps the low
// byte.
constexpr int INTERRUPTED_STATUS = 0x3A;

std::string program() {
    const char* named = program_under_test("");
    if (*named == '\0') throw std::runtime_error("TAX90_E2E_PROGRAM names no program");
    return named;
}

void to_worksheet(PtyProgram& p) { ASSERT_TRUE(pass_start_screens(p, WAIT)) << p.screen_text(); }

void expect_screen(PtyProgram& p, std::string_view golden) {
    ASSERT_TRUE(p.wait_until(shows_golden(golden), WAIT)) << golden_difference(p, golden);
}

// Wine's console sends light grey on black as the terminal's default
// colours (SGR 39 and 49), which the emulator reports as -1.
bool is_foreground(const PtyProgram& p, int row, int column, int want) {
    const int got = p.foreground(row, column);
    return got == want || (got == -1 && want == 7);
}
bool is_background(const PtyProgram& p, int row, int column, int want) {
    const int got = p.background(row, column);
    return got == want || (got == -1 && want == 0);
}

// The golden screen in the window's first 80 columns, however wide it is.
PtyProgram::ScreenCondition shows_golden_at_left(std::string_view name) {
    return [want = load_golden(name)](const PtyProgram& program) {
        for (int row = 1; row <= 25; ++row)
            if (program.row_text(row, 1, 80) != want[static_cast<std::size_t>(row - 1)]) return false;
        return true;
    };
}

PtyProgram::ScreenCondition cursor_at(int row, int column) {
    return
        [row, column](const PtyProgram& p) { return p.cursor_visible() && p.cursor_row() == row && p.cursor_column() == column; };
}

void expect_terminal_given_back(PtyProgram& p) {
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    EXPECT_TRUE(p.cursor_visible());
}

TEST(WineScreens, StartScreensAndWorksheetMatchTheSharedExpectedScreens) {
    PtyProgram p(program());
    for (const std::string_view golden : {"disclaimer", "introduction", "worksheet"}) {
        ASSERT_NO_FATAL_FAILURE(expect_screen(p, golden));
        p.send(" ");
    }
}

TEST(WineScreens, WorkedExampleOwesIrs3282ThenNoClearsTheScreen) {
    PtyProgram p(program());
    to_worksheet(p);
    p.send("S\r2\r30000\r0\r");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-line-6"));
    EXPECT_EQ(p.row_text(9, 30, 8), "  $3,814");
    EXPECT_EQ(p.foreground(9, 37), 11);
    EXPECT_TRUE(is_background(p, 9, 37, 0));
    p.send("R");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-line-7"));
    p.send("100\r13.5\r10000\r0\r0\r5000\r1000\r500\r");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-result"));
    EXPECT_EQ(p.row_text(13, 40, 11), "YOU OWE IRS");
    EXPECT_EQ(p.row_text(13, 70, 8), "  $3,282");
    EXPECT_EQ(p.foreground(13, 77), 5);
    // The console's cursor reaches the terminal after the cells.
    EXPECT_TRUE(p.wait_until(cursor_at(17, 72), WAIT))
        << "the pause field shows the cursor, at row " << p.cursor_row() << " column " << p.cursor_column();
    p.send("\r");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "regular-try-another"));
    EXPECT_EQ(p.foreground(23, 22), 14);
    p.send("N");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(p.row_text(row), std::string(80, ' ')) << "row " << row << " after N";
    expect_terminal_given_back(p);
}

TEST(WineScreens, AmendedScheduleInColour) {
    PtyProgram p(program());
    to_worksheet(p);
    p.send("S\r2\r30000\r0\ra");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-line-2"));
    p.send("100\r200\r300\r");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-installment-question"));
    p.send("\r");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-june-question"));
    p.send("3\r");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "amended-schedule"));
    EXPECT_EQ(p.foreground(19, 3), 12);
    EXPECT_EQ(p.foreground(16, 3), 14);
    p.send("n");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited && status.code == 0) << status.describe();
    EXPECT_EQ(golden_difference(p, "amended-schedule"), "") << "the last screen stays whole";
    expect_terminal_given_back(p);
}

// The keys as a terminal sends them, through Wine's console to key events.
TEST(WineKeys, BackspaceEscF10AndArrowsEditAndStepBack) {
    PtyProgram p(program());
    ASSERT_TRUE(p.wait_until(shows(10, 30, "DISCLAIMER"), WAIT)) << p.screen_text();
    p.send(xterm::DOWN);
    ASSERT_TRUE(p.wait_until(shows(1, 4, "90KOVRIN Version 1.0"), WAIT)) << p.screen_text();
    p.send(xterm::LEFT);
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "worksheet"));
    // Backspace (0x7f) takes back the last character typed.
    p.send("SX");
    ASSERT_TRUE(p.wait_until(shows(2, 30, "? SX "), WAIT)) << p.screen_text();
    p.send(xterm::BACKSPACE);
    ASSERT_TRUE(p.wait_until(shows(2, 30, "? S  "), WAIT)) << p.screen_text();
    p.send("\r12");
    ASSERT_TRUE(p.wait_until(shows(3, 30, "? 12"), WAIT)) << p.screen_text();
    // Esc, sent alone (Esc and a character in one write are Alt with it),
    // clears the answer.
    p.send(xterm::ESC);
    ASSERT_TRUE(p.wait_until(shows(3, 30, "?    "), WAIT)) << p.screen_text();
    p.send("2\r");
    ASSERT_TRUE(p.wait_until(shows(4, 30, "? "), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(3, 30, 5), "? 2  ") << "the 2 typed after the Esc";
    // F10 steps back to the line before.
    p.send(xterm::F10);
    ASSERT_TRUE(p.wait_until(cursor_at(3, 32), WAIT)) << p.screen_text();
    p.send("3\r");
    ASSERT_TRUE(p.wait_until(shows(3, 30, "? 3 "), WAIT)) << p.screen_text();
    p.send(xterm::F9);
    const ExitStatus status = p.wait_exit(WAIT);
    EXPECT_TRUE(status.exited && status.code == 0) << status.describe() << "\n" << p.screen_text();
    expect_terminal_given_back(p);
}

struct EndPath {
    const char* name;
    std::string keys;            // at the worksheet's filing-status field
    int code;                    // the exit status
    const char* left_on_screen;  // at row 2, column 30
    bool then_ctrl_c = false;    // Ctrl+C once the keys are shown
};

void PrintTo(const EndPath& path, std::ostream* out) { *out << path.name; }

class WineEnds : public testing::TestWithParam<EndPath> {};

// Every way out puts back the console's modes, which Wine's console keeps
// in the pty's settings, and leaves the last screen with the cursor shown
// at the start of the window's last row.
TEST_P(WineEnds, TerminalGivenBackAsItWas) {
    const EndPath& path = GetParam();
    PtyProgram p(program());
    to_worksheet(p);
    p.send(path.keys);
    if (path.then_ctrl_c) {
        // Once the keys are shown: the control handler may run before the
        // keys before it are read.
        ASSERT_TRUE(p.wait_until(shows(2, 30, path.left_on_screen), WAIT)) << p.screen_text();
        p.send("\x03");
    }
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe() << "\n" << p.screen_text();
    EXPECT_EQ(status.code, path.code);
    expect_terminal_given_back(p);
    EXPECT_EQ(p.cursor_row(), 25);
    EXPECT_EQ(p.cursor_column(), 1);
    EXPECT_EQ(p.row_text(2, 30, 5), path.left_on_screen) << p.screen_text();
    if (std::string(path.left_on_screen) != "     ") {
        EXPECT_EQ(p.row_text(1, 25, 16), "1990 INCOME TAX ") << "nothing scrolled";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, WineEnds,
                         testing::Values(EndPath{"q_at_filing_status", "q\r", 0, "? q  "},
                                         EndPath{"f9_at_filing_status", std::string(xterm::F9), 0, "? Q  "},
                                         EndPath{"f9_at_dependents", "S\r" + std::string(xterm::F9), 0, "? S  "},
                                         EndPath{"q_at_the_prompt", "S\r1\r2\r3\rQ", 0, "? S  "},
                                         EndPath{"n_at_try_again", "S\r1\r2\r3\rR0\r0\r0\r0\r0\r0\r0\rn", 0, "     "},
                                         EndPath{"fault_report", "S\r1E38\r", 0, "? S  "},
                                         // Wine's console signals Ctrl+C even with processed input off.
                                         EndPath{"ctrl_c", "S", INTERRUPTED_STATUS, "? S  ", true}),
                         [](const testing::TestParamInfo<EndPath>& info) { return std::string(info.param.name); });

// The console's own state, which no pseudo-terminal shows: the probe
// (TAX90_WINE_PROBE, also written by make windows-test) gives the console
// a text attribute and a cursor size of its own, runs tax90.exe in it and
// reports the state found before and after.
struct ProbeReport {
    std::string before, after, exit;
};

ProbeReport run_probe(const std::string& keys, bool then_ctrl_c) {
    const char* probe = std::getenv("TAX90_WINE_PROBE");
    if (probe == nullptr || *probe == '\0') throw std::runtime_error("TAX90_WINE_PROBE names no program");
    char path[] = "/tmp/tax90-probe-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot make a file for the probe");
    ::close(fd);
    PtyOptions options;
    options.args = {std::string("Z:") + path};
    {
        PtyProgram p(probe, options);
        to_worksheet(p);
        p.send(keys);
        if (then_ctrl_c) {
            EXPECT_TRUE(p.wait_until(shows(2, 30, "? S"), WAIT)) << p.screen_text();
            p.send("\x03");
        }
        const ExitStatus status = p.wait_exit(WAIT);
        EXPECT_TRUE(status.exited && status.code == 0) << "the probe: " << status.describe() << "\n" << p.screen_text();
    }
    ProbeReport report;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(": ");
        const std::string name = line.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (name == "before") report.before = value;
        if (name == "after") report.after = value;
        if (name == "exit") report.exit = value;
    }
    ::unlink(path);
    return report;
}

struct ProbedEnd {
    const char* name;
    std::string keys;
    bool then_ctrl_c;
    const char* exit;  // tax90.exe's exit code as the probe prints it
};

void PrintTo(const ProbedEnd& end, std::ostream* out) { *out << end.name; }

class WineConsoleState : public testing::TestWithParam<ProbedEnd> {};

// The input and output modes, the cursor's size and visibility and the
// text attribute, put back on every way out.
TEST_P(WineConsoleState, PutBackOnEveryEnd) {
    const ProbedEnd& end = GetParam();
    const ProbeReport report = run_probe(end.keys, end.then_ctrl_c);
    ASSERT_NE(report.before, "") << "the probe reported nothing";
    EXPECT_EQ(report.after, report.before);
    EXPECT_EQ(report.exit, end.exit);
}

INSTANTIATE_TEST_SUITE_P(Ends, WineConsoleState,
                         testing::Values(ProbedEnd{"f9", std::string(xterm::F9), false, "0"}, ProbedEnd{"q", "q\r", false, "0"},
                                         ProbedEnd{"n_at_try_again", "S\r1\r2\r3\rR0\r0\r0\r0\r0\r0\r0\rn", false, "0"},
                                         ProbedEnd{"fault_report", "S\r1E38\r", false, "0"},
                                         // STATUS_CONTROL_C_EXIT
                                         ProbedEnd{"ctrl_c", "S", true, "0xc000013a"}),
                         [](const testing::TestParamInfo<ProbedEnd>& info) { return std::string(info.param.name); });

// The terminal closed, as when its window is: Wine's console goes, and the
// program with it.
TEST(WineEnds, HangUpEndsTheProgram) {
    PtyProgram p(program());
    to_worksheet(p);
    p.hang_up();
    const ExitStatus status = p.wait_exit(WAIT);
    EXPECT_FALSE(status.timed_out) << "still running after the terminal went away";
}

TEST(WineEnds, FaultReportStaysWithTheCursorUnderTheScreenInATallerWindow) {
    PtyOptions options;
    options.rows = 30;
    options.columns = 100;
    PtyProgram p(program(), options);
    to_worksheet(p);
    p.send("S\r1E38\r");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited && status.code == 0) << status.describe();
    EXPECT_EQ(p.row_text(5, 1, 26), "Error 6  at pgm-ctr: 104  ") << p.screen_text();
    EXPECT_TRUE(is_foreground(p, 5, 1, 7));
    EXPECT_EQ(p.cursor_row(), 26) << "the first row under the screen, for the prompt";
    EXPECT_EQ(p.cursor_column(), 1);
    expect_terminal_given_back(p);
}

// The screen at the window's top left, whatever the window's size.
class WineSizes : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(WineSizes, WorksheetAtTheTopLeft) {
    PtyOptions options;
    options.rows = GetParam().first;
    options.columns = GetParam().second;
    PtyProgram p(program(), options);
    to_worksheet(p);
    ASSERT_TRUE(p.wait_until(shows_golden_at_left("worksheet"), WAIT)) << p.screen_text();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(p.row_text(row, 81), std::string(static_cast<std::size_t>(options.columns - 80), ' ')) << "row " << row;
    p.send("q\r");
    EXPECT_TRUE(p.wait_exit(WAIT).exited);
    EXPECT_EQ(p.cursor_row(), std::min(26, options.rows));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WineSizes, testing::Values(std::pair{25, 80}, std::pair{30, 100}, std::pair{43, 132}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.second) + "x" + std::to_string(info.param.first);
                         });

TEST(WineSizes, TooSmallAtTheStartShowsTheNoticeAndHoldsTheKeys) {
    PtyOptions options;
    options.rows = 24;
    PtyProgram p(program(), options);
    ASSERT_TRUE(p.wait_until(shows(7, 1, "Ctrl+C leaves tax90."), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(1, 1, 43), "tax90 needs at least 80 columns by 25 rows;");
    EXPECT_EQ(p.row_text(2, 1, 38), "this window has 80 columns by 24 rows.");
    p.send(" ");
    p.read_for(1s);
    EXPECT_EQ(p.row_text(1, 1, 5), "tax90") << "the key is held, nothing drawn over the notice";
    p.send("\x03");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, INTERRUPTED_STATUS);
    EXPECT_EQ(p.row_text(7, 1, 20), "Ctrl+C leaves tax90.") << "the notice stays";
    expect_terminal_given_back(p);
}

// What a command prints on standard output and error, and its status.
struct CommandResult {
    std::string output;
    int status = -1;
};

CommandResult run_command(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    CommandResult result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// What the Linux build prints for the same arguments, by lines.
std::vector<std::string> linux_output(const std::vector<std::string>& args) {
    std::string command = TAX90_LINUX_PROGRAM;
    for (const std::string& arg : args) command += " '" + arg + "'";
    const std::string text = run_command(command).output;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string trimmed(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

struct Arguments {
    const char* name;
    std::vector<std::string> args;
    int code;
};

void PrintTo(const Arguments& a, std::ostream* out) { *out << a.name; }

class WineCommandLine : public testing::TestWithParam<Arguments> {};

// --help and --version print to the console as on Linux, line for line; a
// refusal too. The help's last paragraph alone is the edition's own: it
// names the files that come beside tax90.exe, not the Linux ones.
TEST_P(WineCommandLine, PrintsAsOnLinuxAndEnds) {
    PtyOptions options;
    options.args = GetParam().args;
    options.rows = 60;  // the help whole, nothing scrolled away
    PtyProgram p(program(), options);
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, GetParam().code);
    std::vector<std::string> want = linux_output(GetParam().args);
    ASSERT_GT(want.size(), 1u);
    const auto documents =
        std::find_if(want.begin(), want.end(), [](const std::string& line) { return line.starts_with("Full documentation:"); });
    const bool help = documents != want.end();
    want.erase(documents, want.end());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(trimmed(p.row_text(static_cast<int>(i) + 1)), want[i]) << "line " << i + 1 << "\n" << p.screen_text();
    int row = static_cast<int>(want.size()) + 1;
    if (help) {
        std::string paragraph;
        for (; !trimmed(p.row_text(row)).empty() && row < options.rows; ++row) paragraph += trimmed(p.row_text(row)) + " ";
        EXPECT_TRUE(paragraph.starts_with("Full documentation: README.txt and the user's guide, guide.html")) << p.screen_text();
        EXPECT_EQ(paragraph.find("doc/"), std::string::npos) << p.screen_text();
    }
    EXPECT_EQ(trimmed(p.row_text(row)), "") << p.screen_text();
    expect_terminal_given_back(p);
}

INSTANTIATE_TEST_SUITE_P(Arguments, WineCommandLine,
                         testing::Values(Arguments{"help", {"--help"}, 0}, Arguments{"help_prefix", {"--he"}, 0},
                                         Arguments{"version", {"--version"}, 0}, Arguments{"unknown", {"--frobnicate"}, 2},
                                         Arguments{"operand", {"extra"}, 2}),
                         [](const testing::TestParamInfo<Arguments>& info) { return std::string(info.param.name); });

// Input or output not a console (a file, a pipe): refused before anything
// is changed.
TEST(WineCommandLine, RefusesInputOrOutputThatIsNoConsole) {
    const CommandResult result = run_command("'" + program() + "' </dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("tax90: standard input and output must be a console"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace tax90::test
