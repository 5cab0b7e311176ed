// The real program as a terminal program: every way it can end gives the
// terminal back as it was, job control and resizes repaint the screen, a
// hang-up ends it, and typed-ahead or pasted keys all arrive in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

constexpr auto WAIT = 10s;

void to_worksheet(PtyProgram& p) { ASSERT_TRUE(pass_start_screens(p, WAIT)) << p.screen_text(); }

// The state letter of /proc/PID/stat: R, S, T (stopped), ...
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool wait_for_state(pid_t pid, char state, std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (process_state(pid) == state) return true;
        ::usleep(2000);
    }
    return false;
}

// valgrind runs its programs with its preload library: under it, a stop
// signal's default action does not stop the process.
bool under_valgrind() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos;
}

struct EndPath {
    const char* name;
    std::string keys;            // sent at the worksheet's filing-status field
    int signal;                  // sent instead of keys when not 0
    bool by_signal;              // the program ends by that signal
    const char* left_on_screen;  // at row 2, column 30; empty: not checked
};

void PrintTo(const EndPath& path, std::ostream* out) { *out << path.name; }

class EndPaths : public testing::TestWithParam<EndPath> {};

TEST_P(EndPaths, TerminalGivenBackAsItWas) {
    const EndPath& path = GetParam();
    // valgrind takes SIGSEGV for a fault of its own code: sent from outside
    // to a program blocked in poll, it sometimes never ends it.
    if (path.signal == SIGSEGV && under_valgrind()) GTEST_SKIP() << "valgrind mishandles a SIGSEGV sent from outside";
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    if (path.signal != 0)
        p.signal(path.signal);
    else
        p.send(path.keys);
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_FALSE(status.timed_out) << p.screen_text();
    if (path.by_signal) {
        EXPECT_TRUE(status.signalled) << status.describe();
        EXPECT_EQ(status.signal, path.signal) << "the parent sees why it ended";
    } else {
        EXPECT_TRUE(status.exited) << status.describe();
        EXPECT_EQ(status.code, 0);
    }
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    EXPECT_TRUE(p.cursor_visible());
    EXPECT_TRUE(p.pen_is_reset()) << "colours reset at the end";
    // The shell's prompt comes at the start of the last row of a 25-row
    // window, under the screen left as it stood, not inside it.
    EXPECT_EQ(p.cursor_row(), 25);
    EXPECT_EQ(p.cursor_column(), 1);
    if (std::string(path.left_on_screen).size() > 0) {
        EXPECT_EQ(p.row_text(2, 30, 5), path.left_on_screen) << p.screen_text();
    }
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, EndPaths,
                         testing::Values(EndPath{"q_at_filing_status", "q\r", 0, false, "? q  "},
                                         EndPath{"f9_at_filing_status", "\x1b[20~", 0, false, "? Q  "},
                                         EndPath{"f9_at_dependents", "S\r\x1b[20~", 0, false, "? S  "},
                                         EndPath{"q_at_the_prompt", "S\r1\r2\r3\rQ", 0, false, "? S  "},
                                         EndPath{"n_at_try_again", "S\r1\r2\r3\rR0\r0\r0\r0\r0\r0\r0\rn", 0, false, "     "},
                                         EndPath{"fault_report", "S\r1E38\r", 0, false, "? S  "},
                                         EndPath{"sigterm", "", SIGTERM, true, "?    "}, EndPath{"sighup", "", SIGHUP, true, ""},
                                         EndPath{"sigint", "", SIGINT, true, ""}, EndPath{"sigquit", "", SIGQUIT, true, ""},
                                         EndPath{"sigsegv", "", SIGSEGV, true, ""}, EndPath{"sigabrt", "", SIGABRT, true, ""}),
                         [](const testing::TestParamInfo<EndPath>& info) { return std::string(info.param.name); });

TEST(Lifecycle, FaultReportStaysOnTheScreenWithTheCursorUnderIt) {
    PtyOptions options;
    options.rows = 30;
    PtyProgram p(TAX90_PROGRAM, options);
    to_worksheet(p);
    p.send("S\r1E38\r");
    ASSERT_TRUE(p.wait_exit(WAIT).exited);
    EXPECT_EQ(p.row_text(5, 1, 26), "Error 6  at pgm-ctr: 104  ") << p.screen_text();
    EXPECT_EQ(p.foreground(5, 1), 7);
    EXPECT_EQ(p.row_text(1, 25, 16), "1990 INCOME TAX ") << "nothing scrolled";
    EXPECT_EQ(p.cursor_row(), 26) << "the first row under the screen, for the shell's prompt";
    EXPECT_EQ(p.cursor_column(), 1);
    EXPECT_TRUE(p.cursor_visible());
}

TEST(Lifecycle, CtrlCAndCtrlZAreKeysNotSignals) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    p.send(
        "\x03\x1a\x1c"
        "S\r");
    ASSERT_TRUE(p.wait_until(shows(3, 30, "? "), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(2, 30, 5), "? S  ") << "ignored by the entry, nothing echoed";
    EXPECT_FALSE(p.reaped());
}

TEST(Lifecycle, StopFromOutsideGivesTheTerminalBackAndContinueRepaints) {
    if (under_valgrind()) GTEST_SKIP() << "valgrind does not stop a process on SIGTSTP";
    PtyOptions options;
    options.job_control = true;
    PtyProgram p(TAX90_PROGRAM, options);
    to_worksheet(p);
    p.send("S\r");
    ASSERT_TRUE(p.wait_until(shows(3, 30, "? "), WAIT));
    const termios raw = p.settings_now();
    p.signal(SIGTSTP);
    ASSERT_TRUE(wait_for_state(p.program_pid(), 'T', WAIT)) << "stopped";
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "") << "given back while stopped";
    p.read_for(50ms);
    EXPECT_TRUE(p.cursor_visible());
    p.show_on_terminal("\x1b[0m\x1b[H\x1b[2J[1]+  Stopped                 tax90\r\n$ fg\r\n");
    p.signal(SIGCONT);
    ASSERT_TRUE(p.wait_until(shows(1, 25, "1990 INCOME TAX "), WAIT)) << "the whole screen painted again\n" << p.screen_text();
    ASSERT_TRUE(p.wait_until(shows(22, 2, "F9 TO EXIT"), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(2, 30, 3), "? S");
    EXPECT_EQ(p.row_text(2, 1, 4), "\u258C(S)") << "the shell's text is gone";
    EXPECT_TRUE(p.cursor_visible());
    EXPECT_EQ(termios_differences(raw, p.settings_now()), "") << "raw again";
    p.send("2\r");
    ASSERT_TRUE(p.wait_until(shows(4, 30, "? "), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(3, 30, 3), "? 2");
    EXPECT_EQ(p.row_text(1, 25, 16), "1990 INCOME TAX ");
}

TEST(Lifecycle, ResizesRepaintAndASmallWindowShowsANoticeAndHoldsTheKeys) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    p.send("S\r2\r");
    ASSERT_TRUE(p.wait_until(shows(4, 30, "? "), WAIT));
    p.read_for(50ms);  // the rest of the frame, if any
    // A larger window: the terminal is taken to have lost what it showed
    // (as one that clears or reflows on a resize does), so only a repaint
    // brings the worksheet back.
    p.resize(30, 100);
    p.show_on_terminal("\x1b[0m\x1b[H\x1b[2J");
    ASSERT_TRUE(p.wait_until(shows(1, 25, "1990 INCOME TAX "), WAIT)) << "painted again\n" << p.screen_text();
    ASSERT_TRUE(p.wait_until(shows(22, 2, "F9 TO EXIT"), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(3, 30, 3), "? 2");
    EXPECT_EQ(p.row_text(26, 1), std::string(100, ' '));
    p.resize(20, 60);
    ASSERT_TRUE(p.wait_until(
        [](const PtyProgram& q) { return q.screen_text().find("at least 80 columns by 25 rows") != std::string::npos; }, WAIT))
        << p.screen_text();
    EXPECT_NE(p.screen_text().find("60 columns by 20 rows"), std::string::npos) << p.screen_text();
    p.send("300");  // typed while the window is too small
    p.read_for(100ms);
    EXPECT_EQ(p.screen_text().find("? 300"), std::string::npos) << "held, not echoed over the notice";
    p.resize(25, 80);
    ASSERT_TRUE(p.wait_until(shows(4, 30, "? 300"), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(1, 25, 16), "1990 INCOME TAX ");
    EXPECT_EQ(p.row_text(3, 30, 3), "? 2");
    p.send("00\r0\r");
    ASSERT_TRUE(p.wait_until(shows(10, 2, "(R)egular or (A)mended"), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(6, 30, 8), " $26,750") << "the answer 30000 arrived whole";
    // F9 while the window is too small waits behind the notice.
    p.resize(24, 80);
    ASSERT_TRUE(p.wait_until(
        [](const PtyProgram& q) { return q.screen_text().find("80 columns by 24 rows") != std::string::npos; }, WAIT))
        << p.screen_text();
    p.send(xterm::F9);
    EXPECT_TRUE(p.wait_exit(300ms).timed_out) << "F9 acted on behind the notice";
    p.resize(25, 80);
    const ExitStatus status = p.wait_exit(WAIT);
    EXPECT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(p.row_text(10, 2, 22), "(R)egular or (A)mended") << "the worksheet left on the screen\n" << p.screen_text();
}

// One row or one column short is too small.
TEST(Lifecycle, StartsHeldInASmallWindow) {
    for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{25, 79}}) {
        const std::string size = std::to_string(columns) + " columns by " + std::to_string(rows) + " rows";
        SCOPED_TRACE(size);
        PtyOptions options;
        options.rows = rows;
        options.columns = columns;
        PtyProgram p(TAX90_PROGRAM, options);
        ASSERT_TRUE(p.wait_until([&](const PtyProgram& q) { return q.screen_text().find(size) != std::string::npos; }, WAIT))
            << p.screen_text();
        EXPECT_EQ(p.screen_text().find("DISCLAIMER"), std::string::npos) << p.screen_text();
        p.resize(30, 100);
        ASSERT_TRUE(p.wait_until(shows(10, 30, "DISCLAIMER"), WAIT)) << p.screen_text();
        EXPECT_EQ(p.row_text(2, 1, 1), "\u2588") << "drawn at the top left of a larger window";
        EXPECT_EQ(p.row_text(2, 81, 20), std::string(20, ' '));
    }
}

// Inside tmux with its status line on, an 80x25 terminal leaves 80x24: the
// notice says why and how to go on, and Ctrl+C there leaves at once.
TEST(Lifecycle, CtrlCAtTheNoticeOfASmallWindowLeaves) {
    PtyOptions options;
    options.rows = 24;
    PtyProgram p(TAX90_PROGRAM, options);
    ASSERT_TRUE(p.wait_until(
        [](const PtyProgram& q) { return q.screen_text().find("this window has 80 columns by 24 rows") != std::string::npos; },
        WAIT))
        << p.screen_text();
    EXPECT_NE(p.screen_text().find("status line"), std::string::npos) << p.screen_text();
    EXPECT_NE(p.screen_text().find("Ctrl+C leaves tax90."), std::string::npos) << p.screen_text();
    p.send(" S\r");  // held behind the notice, then dropped
    p.read_for(50ms);
    EXPECT_FALSE(p.reaped());
    p.send("\x03");
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe() << "\n" << p.screen_text();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    EXPECT_TRUE(p.cursor_visible());
    EXPECT_TRUE(p.pen_is_reset());
    EXPECT_NE(p.screen_text().find("tax90 needs at least 80 columns by 25 rows;"), std::string::npos) << "the notice stays\n"
                                                                                                      << p.screen_text();
    EXPECT_EQ(p.screen_text().find("DISCLAIMER"), std::string::npos) << "the held keys were not acted on";
}

TEST(Lifecycle, HangUpEndsTheProgram) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    const auto start = std::chrono::steady_clock::now();
    p.hang_up();
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_FALSE(status.timed_out) << "still running after the terminal went away";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(Lifecycle, PasteOfTenThousandCharactersArrivesInOrder) {
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    std::string paste = "S\r2\r30000\r0\rR100\r13.5\r10000\r0\r0\r5000\r1000\r500\r";
    paste += std::string(10000 - paste.size() - 1, '7');  // the pause answer
    paste += "\r";
    ASSERT_EQ(paste.size(), 10000U);
    p.send(paste);
    // Under valgrind the 10,000 keys and their echo take about ten seconds
    // on their own.
    const auto deadline = under_valgrind() ? 5 * WAIT : WAIT;
    ASSERT_TRUE(p.wait_until(shows(23, 22, "Would you like to try another (Y or N)"), deadline)) << p.screen_text();
    EXPECT_EQ(p.row_text(13, 70, 8), "  $3,282") << "every field got its own answer";
    // The pause answer holds 255 characters: row 17 from column 72, rows 18
    // to 20, and 6 cells of row 21.
    EXPECT_EQ(p.row_text(17, 70, 11), "? 777777777");
    for (int row = 18; row <= 20; ++row) EXPECT_EQ(p.row_text(row), std::string(80, '7')) << row;
    EXPECT_EQ(p.row_text(21, 1, 7), "777777 ");
}

// The program waits 50 ms for the rest of an escape sequence: a sequence
// split well inside that wait is still one key, and an Esc with nothing
// after it for much longer is the Esc key, the next key a key of its own.
TEST(Lifecycle, SplitEscapeSequenceIsStillOneKeyAndALoneEscIsEsc) {
    for (const auto gap : {5ms, 20ms}) {
        SCOPED_TRACE(std::to_string(gap.count()) + " ms between the parts");
        PtyProgram p(TAX90_PROGRAM);
        to_worksheet(p);
        p.send("S\r");
        ASSERT_TRUE(p.wait_until(shows(3, 30, "? "), WAIT));
        p.send("\x1b[2");
        p.read_for(gap);
        p.send("0~");  // F9 in two reads
        const ExitStatus status = p.wait_exit(WAIT);
        EXPECT_TRUE(status.exited) << status.describe();
        EXPECT_EQ(p.row_text(3, 30, 5), "? -1 ") << p.screen_text();
    }
    PtyProgram p(TAX90_PROGRAM);
    to_worksheet(p);
    p.send("S\r12");
    ASSERT_TRUE(p.wait_until(shows(3, 30, "? 12"), WAIT)) << p.screen_text();
    p.send(xterm::ESC);
    p.read_for(300ms);  // far beyond the wait: Esc clears the answer
    p.send("7\r");
    ASSERT_TRUE(p.wait_until(shows(4, 30, "? "), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(3, 30, 5), "? 7  ") << "the 7 typed after a lone Esc";
    // An Esc and, long after it, a key that itself starts with Esc: two keys,
    // not Alt with the second.
    p.send("5");
    ASSERT_TRUE(p.wait_until(shows(4, 30, "? 5"), WAIT)) << p.screen_text();
    p.send(xterm::ESC);
    p.read_for(300ms);
    p.send(xterm::F9);
    const ExitStatus status = p.wait_exit(WAIT);
    EXPECT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(p.row_text(4, 30, 5), "? -1 ") << "F9 after the Esc\n" << p.screen_text();
}

// A quick typist's Esc and the next key come well inside the 50 ms wait
// for the rest of a sequence: the Esc still clears the answer typed so
// far, and the key after it acts as it does on its own.
TEST(Lifecycle, EscThenAKeyTenMillisecondsLaterClearsTheAnswerAndTheKeyActs) {
    struct EscThen {
        const char* name;
        std::string_view key;
    };
    const EscThen cases[] = {{"F10", xterm::F10}, {"F9", xterm::F9}, {"Left", xterm::LEFT}};
    for (const EscThen& c : cases) {
        SCOPED_TRACE(std::string("Esc, then ") + c.name);
        PtyProgram p(TAX90_PROGRAM);
        to_worksheet(p);
        p.send("S\r");
        ASSERT_TRUE(p.wait_until(shows(3, 30, "? "), WAIT)) << p.screen_text();
        p.send("12");
        ASSERT_TRUE(p.wait_until(shows(3, 30, "? 12"), WAIT)) << p.screen_text();
        p.send(xterm::ESC);
        p.read_for(10ms);
        p.send(c.key);
        if (c.key == xterm::F10) {
            // The step back: the dependents' answer and the filing status
            // blanked, the filing status asked again.
            EXPECT_TRUE(p.wait_until(
                [](const PtyProgram& q) {
                    return q.row_text(2, 30, 5) == "?    " && q.row_text(3, 30, 8) == std::string(8, ' ');
                },
                WAIT))
                << p.screen_text();
            EXPECT_EQ(p.cursor_row(), 2);
            EXPECT_EQ(p.cursor_column(), 32);
        } else if (c.key == xterm::F9) {
            const ExitStatus status = p.wait_exit(WAIT);
            EXPECT_TRUE(status.exited) << status.describe() << "\n" << p.screen_text();
            EXPECT_EQ(p.row_text(3, 30, 6), "? -1  ") << "F9's -1 typed into a cleared line\n" << p.screen_text();
        } else {
            // Left on the line the Esc emptied does nothing: what is typed
            // next is the whole answer.
            p.send("7\r");
            ASSERT_TRUE(p.wait_until(shows(4, 30, "? "), WAIT)) << p.screen_text();
            EXPECT_EQ(p.row_text(3, 30, 6), "? 7   ") << p.screen_text();
        }
    }
}

TEST(Lifecycle, RefusesAnythingButATerminal) {
    {
        PtyOptions options;
        options.term = "dumb";
        PtyProgram p(TAX90_PROGRAM, options);
        const ExitStatus status = p.wait_exit(WAIT);
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << "nothing sent to the terminal but the message";
        EXPECT_NE(p.output().find("tax90: "), std::string::npos);
        EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    }
    {
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(err[1], 2);
            ::execl(TAX90_PROGRAM, TAX90_PROGRAM, nullptr);
            ::_exit(127);
        }
        ::close(err[1]);
        std::string message;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
        ::close(err[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(message.rfind("tax90: ", 0), 0U) << message;
    }
}

// The bytes the program has read, from /proc/PID/io; -1 when unknown.
long long chars_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long long value = 0;
        io >> value;
        if (name == "rchar:") return value;
    }
    return -1;
}

// A frozen connection: the terminal takes no more output, and the frame
// the program is writing waits. SIGTERM, SIGINT and SIGQUIT still end it,
// each by itself, and the terminal's settings are given back.
TEST(Lifecycle, SignalsEndTheProgramWhileItsFrameWaitsForATerminalThatStoppedReading) {
    for (const int sig : {SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(sig));
        PtyProgram p(TAX90_PROGRAM);
        to_worksheet(p);
        p.send("S\r");
        ASSERT_TRUE(p.wait_until(shows(3, 30, "? "), WAIT)) << p.screen_text();
        p.read_for(20ms);  // the rest of the frame, if any
        p.stop_reading();
        p.fill_output();
        const long long before = chars_read(p.program_pid());
        ASSERT_GE(before, 0) << "no /proc/PID/io";
        p.send("1");  // its echo cannot go out
        // Once the key is read, the next sleep is the frame's wait.
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (std::chrono::steady_clock::now() < deadline &&
               !(chars_read(p.program_pid()) > before && process_state(p.program_pid()) == 'S'))
            ::usleep(2000);
        ASSERT_GT(chars_read(p.program_pid()), before) << "the key was never read";
        ASSERT_EQ(process_state(p.program_pid()), 'S');
        p.signal(sig);
        const ExitStatus status = p.wait_exit(WAIT);
        ASSERT_FALSE(status.timed_out) << "the signal was held while the frame waited";
        EXPECT_TRUE(status.signalled) << status.describe();
        EXPECT_EQ(status.signal, sig);
        EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
    }
}

// Started as nohup starts a program, with SIGHUP ignored: closing the
// terminal does not end it by that signal; it sees the terminal gone and
// ends by itself, with status 0. The hang-up also sends the session leader
// SIGCONT: the program then tries to take the terminal again, which fails on
// a terminal that is gone. Stopped when the hang-up comes, it wakes with the
// SIGCONT and the end of input both waiting, so that path is always taken.
TEST(Lifecycle, InheritedIgnoredHangUpStaysIgnored) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped when the terminal goes" : "waiting for a key when the terminal goes");
        PtyOptions options;
        options.ignored_signals = {SIGHUP};
        PtyProgram p(TAX90_PROGRAM, options);
        to_worksheet(p);
        if (stopped) {
            p.signal(SIGSTOP);
            ASSERT_TRUE(wait_for_state(p.program_pid(), 'T', WAIT)) << "not stopped";
        }
        p.hang_up();
        const ExitStatus status = p.wait_exit(WAIT);
        ASSERT_FALSE(status.timed_out) << "still running after the terminal went away";
        EXPECT_TRUE(status.exited) << status.describe();
        EXPECT_EQ(status.code, 0);
    }
}

// With too few descriptors for its set-up (ulimit -n 4) the program says
// why on standard error and ends with status 1, the terminal as it was.
TEST(Lifecycle, SetUpFailureIsReportedAndTheTerminalLeftAsItWas) {
    if (under_valgrind()) GTEST_SKIP() << "valgrind needs descriptors of its own";
    if (TAX90_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own for its checks";
    PtyOptions options;
    options.open_files_limit = 4;
    PtyProgram p(TAX90_PROGRAM, options);
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe() << "\n" << p.output();
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(p.output().rfind("tax90: ", 0), 0U) << p.output();
    EXPECT_NE(p.output().find("Too many open files"), std::string::npos) << p.output();
    EXPECT_EQ(std::count(p.output().begin(), p.output().end(), '\n'), 1) << p.output();
    EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << "nothing sent to the terminal but the message";
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
}

// In a window larger than the screen, every end gives back what lies
// outside the 80 by 25 screen in the terminal's default colours (the
// program paints the whole window black while it runs), and leaves the
// screen itself as it stood.
TEST(Lifecycle, ALargerWindowIsGivenBackInItsDefaultColours) {
    struct End {
        const char* name;
        std::string keys;            // at the filing-status field
        int signal;                  // sent instead when not 0
        const char* left_on_screen;  // at row 2, column 30
    };
    const End ends[] = {
        {"F9", std::string(xterm::F9), 0, "? Q  "},
        {"N at try again", "S\r1\r2\r3\rR0\r0\r0\r0\r0\r0\r0\rn", 0, "     "},
        {"a fault report", "S\r1E38\r", 0, "? S  "},
        {"SIGTERM", "", SIGTERM, "?    "},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        PtyOptions options;
        options.rows = 35;
        options.columns = 100;
        PtyProgram p(TAX90_PROGRAM, options);
        to_worksheet(p);
        ASSERT_EQ(p.background(30, 90), 0) << "the window painted black while the program runs";
        if (end.signal != 0)
            p.signal(end.signal);
        else
            p.send(end.keys);
        ASSERT_FALSE(p.wait_exit(WAIT).timed_out) << p.screen_text();
        std::string outside;
        for (int row = 1; row <= 35; ++row) {
            for (int column = row <= 25 ? 81 : 1; column <= 100; ++column) {
                if (p.background(row, column) != -1 && outside.size() < 200)
                    outside += "(" + std::to_string(row) + "," + std::to_string(column) + ") ";
            }
        }
        EXPECT_EQ(outside, "") << "cells outside the screen not in the default background";
        EXPECT_EQ(p.row_text(2, 30, 5), end.left_on_screen) << p.screen_text();
        EXPECT_EQ(p.background(25, 80), 0) << "the screen's own cells stay";
        EXPECT_EQ(p.cursor_row(), 26);
        EXPECT_EQ(p.cursor_column(), 1);
        EXPECT_TRUE(p.pen_is_reset());
    }
}

}  // namespace
}  // namespace tax90::test
