// tax90.exe under Wine on a pseudo-terminal: Wine's console draws what the
// program writes through the console API as escape sequences and turns the
// bytes typed into key events. The screens against the shared expected
// ones, the worked example, the keys, every way out giving the terminal
// back, the window too small at the start, and the command line. Then
// tax90.exe in Wine's own console window on a virtual X server, started as
// a double click starts it and from cmd. The program is named by
// TAX90_E2E_PROGRAM: a script that starts tax90.exe under Wine (make
// windows-test writes it, and the other scripts named below).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/golden.hpp"
#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

// A start on a prefix whose server is running takes about a second; the
// rest is room for a slow machine.
constexpr auto WAIT = 20s;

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

// The processes of the program's terminal session, each with its program
// (Wine names each Windows process's Unix process after its executable)
// and its number of threads.
struct SessionProcess {
    pid_t pid;
    std::string program;
    std::size_t threads;
};

// A file of /proc, "" when it cannot be read (its process has just ended).
std::string proc_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

std::vector<SessionProcess> session_processes(const PtyProgram& p) {
    std::vector<SessionProcess> found;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator("/proc", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = proc_file(entry->path() / "stat");
        const std::size_t after_name = stat.rfind(')');
        if (after_name == std::string::npos) continue;
        // After the name: state, parent, process group, session.
        char state = 0;
        long parent = 0, group = 0, session = 0;
        if (std::sscanf(stat.c_str() + after_name + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) != 4) continue;
        if (session != p.pid() || state == 'Z') continue;
        const std::string cmdline = proc_file(entry->path() / "cmdline");
        const std::string program = cmdline.substr(0, cmdline.find('\0'));
        std::error_code task_error;
        std::size_t threads = 0;
        for (auto task = std::filesystem::directory_iterator(entry->path() / "task", task_error);
             !task_error && task != std::filesystem::directory_iterator(); task.increment(task_error))
            ++threads;
        found.push_back({static_cast<pid_t>(std::stol(name)), program, threads});
    }
    return found;
}

// Ctrl+C as the terminal's line discipline hands it to the program: a
// SIGINT, which Wine turns into the console's CTRL_C_EVENT. The byte typed
// on the pty interrupts the whole foreground group, Wine's own console
// process (conhost.exe) too; when the program then ends at once, that
// process ends while Wine is still starting the thread for its own control
// event, and now and then (1 to 2 runs in 100 on a loaded machine) Wine
// writes "wine client error:...: sendmsg: Socket operation on non-socket" on
// the terminal, scrolling the screen by a row. Where the program ends at the
// Ctrl+C, the signal goes to the program alone.
void interrupt_program(const PtyProgram& p) {
    std::vector<pid_t> programs;
    for (const SessionProcess& process : session_processes(p))
        if (process.program.size() >= 9 && process.program.compare(process.program.size() - 9, 9, "tax90.exe") == 0)
            programs.push_back(process.pid);
    ASSERT_EQ(programs.size(), 1u) << "tax90.exe among the terminal's processes";
    ASSERT_EQ(::kill(programs.front(), SIGINT), 0);
}

// Waits until the terminal is raw (Wine's console reads it key by key, no
// longer by lines with echo), looking every 10 ms; false at the deadline.
// The program has drawn its first screen a moment before.
bool terminal_raw(const PtyProgram& p, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if ((p.settings_now().c_lflag & ICANON) == 0) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The threads of the terminal's processes, by process.
std::map<pid_t, std::size_t> thread_counts(const PtyProgram& p) {
    std::map<pid_t, std::size_t> counts;
    for (const SessionProcess& process : session_processes(p)) counts[process.pid] = process.threads;
    return counts;
}

// Waits until every process of the terminal has no more threads than it had
// before (the threads Wine starts for a control event have ended), looking
// every 10 ms; false at the deadline.
bool control_threads_ended(const PtyProgram& p, const std::map<pid_t, std::size_t>& before, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        bool ended = true;
        for (const auto& [pid, threads] : thread_counts(p)) {
            const auto was = before.find(pid);
            if (was != before.end() && threads > was->second) ended = false;
        }
        if (ended) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

// Wine's console signals Ctrl+C even with processed input off, where a
// terminal and Windows' own console give it as a key: here too it is the
// key, which goes on from the disclaimer and which a field ignores. Each
// Ctrl+C also starts a thread in Wine's console process (see
// interrupt_program): the program is ended only once those threads have.
TEST(WineKeys, CtrlCIsAKeyAtTheDisclaimerAndInAField) {
    PtyProgram p(program());
    ASSERT_TRUE(p.wait_until(shows(10, 30, "DISCLAIMER"), WAIT)) << p.screen_text();
    // Typed before, Ctrl+C would be echoed as ^C; and Wine's console starts
    // the thread that reads the terminal only now.
    ASSERT_TRUE(terminal_raw(p, WAIT));
    std::map<pid_t, std::size_t> before = thread_counts(p);
    p.send("\x03");
    ASSERT_TRUE(p.wait_until(shows(1, 4, "90KOVRIN Version 1.0"), WAIT)) << p.screen_text();
    ASSERT_TRUE(control_threads_ended(p, before, WAIT));
    p.send(" ");
    ASSERT_NO_FATAL_FAILURE(expect_screen(p, "worksheet"));
    p.send("S");
    ASSERT_TRUE(p.wait_until(shows(2, 30, "? S  "), WAIT)) << p.screen_text();
    before = thread_counts(p);
    p.send("\x03");
    ASSERT_TRUE(control_threads_ended(p, before, WAIT));
    p.send("\r");
    ASSERT_TRUE(p.wait_until(shows(3, 30, "? "), WAIT)) << p.screen_text();
    EXPECT_EQ(p.row_text(2, 30, 5), "? S  ") << "ignored by the entry, nothing echoed";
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
                                         EndPath{"fault_report", "S\r1E38\r", 0, "? S  "}),
                         [](const testing::TestParamInfo<EndPath>& info) { return std::string(info.param.name); });

// The console's own state, which no pseudo-terminal shows: the probe
// (TAX90_WINE_PROBE, also written by make windows-test) gives the console
// a text attribute and a cursor size of its own, runs tax90.exe in it and
// reports the state found before and after, the input left unread, and what
// it saw when it acted (tests/probe/console_probe.cpp).
struct ProbeReport {
    std::string before, after, exit, pending, trigger, during;
};

// Runs the probe named by the environment variable (TAX90_WINE_PROBE for
// tax90.exe, TAX90_WINE_FAULTY_PROBE for the program that fails on
// purpose) with arguments after the report's file, goes to the worksheet
// when asked and types keys there, and reads the report.
ProbeReport run_probe(const char* probe_variable, const std::vector<std::string>& args, bool to_the_worksheet,
                      const std::string& keys) {
    const char* probe = std::getenv(probe_variable);
    if (probe == nullptr || *probe == '\0') throw std::runtime_error(std::string(probe_variable) + " names no program");
    char path[] = "/tmp/tax90-probe-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot make a file for the probe");
    ::close(fd);
    PtyOptions options;
    options.args = {std::string("Z:") + path};
    options.args.insert(options.args.end(), args.begin(), args.end());
    {
        PtyProgram p(probe, options);
        if (to_the_worksheet) {
            to_worksheet(p);
            p.send(keys);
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
        if (name == "pending") report.pending = value;
        if (name == "trigger") report.trigger = value;
        if (name == "during") report.during = value;
    }
    ::unlink(path);
    return report;
}

struct ProbedEnd {
    const char* name;
    std::string keys;               // at the worksheet's filing-status field
    std::vector<std::string> when;  // the probe's --when, once the keys are shown
    const char* exit;               // tax90.exe's exit code as the probe prints it
};

void PrintTo(const ProbedEnd& end, std::ostream* out) { *out << end.name; }

class WineConsoleState : public testing::TestWithParam<ProbedEnd> {};

// The input and output modes, the cursor's size and visibility and the
// text attribute, put back on every way out: the ends the keys choose, the
// control events (delivered as the system delivers them, by a thread at
// its control routine: Wine sends none but Ctrl+C), and a crash (a thread
// started where no code is).
TEST_P(WineConsoleState, PutBackOnEveryEnd) {
    const ProbedEnd& end = GetParam();
    const ProbeReport report = run_probe("TAX90_WINE_PROBE", end.when, true, end.keys);
    ASSERT_NE(report.before, "") << "the probe reported nothing";
    EXPECT_EQ(report.after, report.before);
    EXPECT_EQ(report.exit, end.exit);
    if (!end.when.empty()) {
        EXPECT_EQ(report.trigger, "seen");
    }
}

std::vector<std::string> when_s_shown(const std::string& action) { return {"--when", "2", "30", "? S", action}; }

INSTANTIATE_TEST_SUITE_P(Ends, WineConsoleState,
                         testing::Values(ProbedEnd{"f9", std::string(xterm::F9), {}, "0"}, ProbedEnd{"q", "q\r", {}, "0"},
                                         ProbedEnd{"n_at_try_again", "S\r1\r2\r3\rR0\r0\r0\r0\r0\r0\r0\rn", {}, "0"},
                                         ProbedEnd{"fault_report", "S\r1E38\r", {}, "0"},
                                         // STATUS_CONTROL_C_EXIT
                                         ProbedEnd{"ctrl_break", "S", when_s_shown("break"), "0xc000013a"},
                                         ProbedEnd{"window_closed", "S", when_s_shown("close"), "0xc000013a"},
                                         ProbedEnd{"logoff", "S", when_s_shown("logoff"), "0xc000013a"},
                                         ProbedEnd{"shutdown", "S", when_s_shown("shutdown"), "0xc000013a"},
                                         // STATUS_ACCESS_VIOLATION
                                         ProbedEnd{"crash", "S", when_s_shown("crash"), "0xc0000005"}),
                         [](const testing::TestParamInfo<ProbedEnd>& info) { return std::string(info.param.name); });

// While the program runs: every key at once and unechoed, Ctrl+C a key
// (processed input off), the window's size events asked for, and no quick
// edit, whose click would freeze the output.
TEST(WineConsoleState, RawInputWithSizeEventsAndNoQuickEditWhileRunning) {
    const ProbeReport report =
        run_probe("TAX90_WINE_PROBE", {"--when", "1", "25", "1990 INCOME TAX ", "modes+type=q\\r"}, true, "");
    ASSERT_EQ(report.trigger, "seen");
    unsigned long mode = 0;
    ASSERT_EQ(std::sscanf(report.during.c_str(), "input %lx", &mode), 1) << report.during;
    EXPECT_EQ(mode & 0x7ul, 0ul) << "processed, line and echo input off: " << report.during;
    EXPECT_EQ(mode & 0x8ul, 0x8ul) << "window size events on: " << report.during;
    EXPECT_EQ(mode & 0xC0ul, 0x80ul) << "quick edit off, with the extended flags that say so: " << report.during;
    EXPECT_EQ(report.after, report.before);
}

// Keys typed but not yet read when the program ends go nowhere (not to the
// command prompt after it): the probe puts far more key records into the
// console at once than the program reads before q and Enter end it.
TEST(WineConsoleState, KeysTypedButNotReadAreFlushedAtTheEnd) {
    const ProbeReport report =
        run_probe("TAX90_WINE_PROBE", {"--when", "1", "25", "1990 INCOME TAX ", "type=q\\r" + std::string(300, 'x')}, true, "");
    ASSERT_EQ(report.trigger, "seen");
    EXPECT_EQ(report.exit, "0");
    EXPECT_EQ(report.pending, "0");
    EXPECT_EQ(report.after, report.before);
}

struct FailureEnd {
    const char* name;
    const char* failure;  // the faulty program's argument
    const char* exit;
    const char* message;  // on the screen after the end, "" for none
};

void PrintTo(const FailureEnd& end, std::ostream* out) { *out << end.name; }

class WineFailures : public testing::TestWithParam<FailureEnd> {};

// The ways out no key reaches, through a program that takes the console as
// tax90.exe does and then fails: std::terminate aborts (exit code 3), an
// exception out of the program is reported (status 1), and either way the
// console is given back first.
TEST_P(WineFailures, GiveTheConsoleBack) {
    const FailureEnd& end = GetParam();
    const char* probe = std::getenv("TAX90_WINE_FAULTY_PROBE");
    if (probe == nullptr || *probe == '\0') throw std::runtime_error("TAX90_WINE_FAULTY_PROBE names no program");
    char path[] = "/tmp/tax90-probe-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot make a file for the probe");
    ::close(fd);
    PtyOptions options;
    options.args = {std::string("Z:") + path, end.failure};
    options.rows = 30;  // the message under the screen, nothing scrolled away
    PtyProgram p(probe, options);
    const ExitStatus status = p.wait_exit(WAIT);
    EXPECT_TRUE(status.exited && status.code == 0) << "the probe: " << status.describe() << "\n" << p.screen_text();
    // The main thread keeps 64 KiB of its stack for the crash handler, so
    // that a stack overflow still gives the console back.
    EXPECT_EQ(p.row_text(1, 1, 40), "stack kept for the crash handler: 65536 ") << p.screen_text();
    if (*end.message != '\0') {
        EXPECT_NE(p.screen_text().find(end.message), std::string::npos) << p.screen_text();
    }
    std::ifstream in(path);
    std::string before, after, exit;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("before: ", 0) == 0) before = line.substr(8);
        if (line.rfind("after: ", 0) == 0) after = line.substr(7);
        if (line.rfind("exit: ", 0) == 0) exit = line.substr(6);
    }
    ::unlink(path);
    ASSERT_NE(before, "") << "the probe reported nothing";
    EXPECT_EQ(after, before);
    EXPECT_EQ(exit, end.exit);
}

INSTANTIATE_TEST_SUITE_P(Failures, WineFailures,
                         testing::Values(FailureEnd{"terminate", "terminate", "0x3", ""},
                                         FailureEnd{"exception", "bad-alloc", "0x1", "tax90: std::bad_alloc"}),
                         [](const testing::TestParamInfo<FailureEnd>& info) { return std::string(info.param.name); });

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
    // A key typed at the notice is held: nothing is drawn over it before
    // Ctrl+C leaves.
    p.send(" ");
    ASSERT_NO_FATAL_FAILURE(interrupt_program(p));
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0) << "an ordinary end, as after F9";
    EXPECT_EQ(p.row_text(1, 1, 5), "tax90") << p.screen_text();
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

// Wine's own console window on an X server of the tests' own (Xvfb, on a
// display it picks itself), through the script TAX90_WINE_WINDOW: tax90.exe
// started as a double click starts it, with the console to itself, and
// from cmd, with the console shared. What a window shows is read by a
// program attached to its console (tests/probe/console_reader.cpp); keys go
// in through the X server (xdotool). The windows are 120 columns by 30 rows
// on a buffer of 9001 rows, as Windows 10 and 11 open them.
// A program run with no terminal (standard input, output and error on
// /dev/null): what Wine starts for it (its services, its desktop) then
// holds nothing of the test's. The destructor kills a program still
// running.
class DetachedProgram {
public:
    DetachedProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> strings{program};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : strings) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = env;
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot fork");
        if (pid_ == 0) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~DetachedProgram() {
        if (reaped_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    DetachedProgram(const DetachedProgram&) = delete;
    DetachedProgram& operator=(const DetachedProgram&) = delete;

    // Waits up to timeout for the end, looking every 10 ms.
    ExitStatus wait_exit(Clock::duration timeout) {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            if (!reaped_) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    reaped_ = true;
                    status_.exited = WIFEXITED(status);
                    status_.code = status_.exited ? WEXITSTATUS(status) : 0;
                    status_.signalled = WIFSIGNALED(status);
                    status_.signal = status_.signalled ? WTERMSIG(status) : 0;
                }
            }
            if (reaped_) return status_;
            if (Clock::now() >= deadline) {
                ExitStatus running;
                running.timed_out = true;
                return running;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    ExitStatus status_;
};

class WineWindow : public testing::Test {
public:
    static void SetUpTestSuite() {
        int pipe_fds[2];
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
        xvfb_ = ::fork();
        ASSERT_GE(xvfb_, 0);
        if (xvfb_ == 0) {
            ::dup2(pipe_fds[1], 3);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        std::string number;
        pollfd readable{pipe_fds[0], POLLIN, 0};
        const Clock::time_point deadline = Clock::now() + WAIT;
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            if (::poll(&readable, 1, 100) <= 0) continue;
            char buffer[16];
            const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb named no display";
        display_ = ":" + number.substr(0, number.find('\n'));
        start_wine();
    }
    static void TearDownTestSuite() {
        run_command(window_command("stop"));
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
            xvfb_ = -1;
        }
    }

protected:
    void SetUp() override {
        if (display_.empty()) GTEST_SKIP() << "no X server";
    }
    void TearDown() override {
        // Whatever a failed test left running ends with the server.
        if (HasFailure()) start_wine();
    }

    // The window prefix's Wine server, new, and its services started, with
    // its desktop on this display.
    static void start_wine() {
        run_command(window_command("stop"));
        ASSERT_EQ(run_command(window_command("server")).status, 0);
        ASSERT_EQ(run_command(window_command("boot")).status, 0);
    }

    static std::string window_script() {
        const char* script = std::getenv("TAX90_WINE_WINDOW");
        if (script == nullptr || *script == '\0') throw std::runtime_error("TAX90_WINE_WINDOW names no program");
        return script;
    }
    static std::string window_command(const std::string& args) {
        return "DISPLAY=" + display_ + " '" + window_script() + "' " + args;
    }
    // Starts the window script with args (tax90, or cmd and its arguments).
    static std::unique_ptr<DetachedProgram> start_window(const std::vector<std::string>& args) {
        return std::make_unique<DetachedProgram>(window_script(), args, std::vector<std::string>{"DISPLAY=" + display_});
    }

    // What a console window shows, row by row, and each cell's attribute.
    struct Shown {
        bool seen = false;  // the text waited for stood where it was asked
        std::vector<std::u32string> rows;
        std::vector<std::vector<int>> attributes;
        // count cells of a row (both from 1) as ASCII, '?' for any other
        // character.
        std::string text(int row, int column, int count) const {
            std::string out;
            const std::u32string& line = rows.at(static_cast<std::size_t>(row - 1));
            for (int c = column - 1; c < column - 1 + count; ++c) {
                const char32_t ch = static_cast<std::size_t>(c) < line.size() ? line[static_cast<std::size_t>(c)] : U' ';
                out += ch < 128 ? static_cast<char>(ch) : '?';
            }
            return out;
        }
        std::string all() const {
            std::string out;
            for (std::size_t r = 0; r < rows.size(); ++r) out += text(static_cast<int>(r) + 1, 1, 120) + "\n";
            return out;
        }
    };

    // Reads the window of the console program (tax90.exe or cmd.exe) is in,
    // once text stands at (row, column): the reader waits up to 30 s.
    static Shown read_window(const std::string& program, int row, int column, const std::string& text) {
        char path[] = "/tmp/tax90-window-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) throw std::runtime_error("cannot make a file for the reader");
        ::close(fd);
        const CommandResult result =
            run_command(window_command("read 'Z:" + std::string(path) + "' " + program + " " + std::to_string(row) + " " +
                                       std::to_string(column) + " '" + text + "'"));
        Shown shown;
        shown.seen = result.status == 0;
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);  // window LEFT TOP COLUMNS ROWS buffer ROWS
        int left = 0, top = 0, columns = 0, rows = 0;
        std::sscanf(line.c_str(), "window %d %d %d %d", &left, &top, &columns, &rows);
        for (int r = 0; r < rows && std::getline(in, line); ++r) shown.rows.push_back(utf32(line));
        for (int r = 0; r < rows && std::getline(in, line); ++r) {
            std::vector<int> cells;
            for (std::size_t i = 0; i + 1 < line.size(); i += 2) cells.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
            shown.attributes.push_back(cells);
        }
        ::unlink(path);
        return shown;
    }

    static std::u32string utf32(const std::string& text) {
        std::u32string out;
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
            for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
            out += c;
            i += static_cast<std::size_t>(length);
        }
        return out;
    }

    // Sends X input to the window whose title ends with title_end (tax90.exe
    // or cmd.exe): xdotool's commands after "windowfocus", such as
    // "key F9" or "type S".
    static void press(const std::string& title_end, const std::string& commands) {
        const CommandResult found = run_command("DISPLAY=" + display_ + " xdotool search --name '" + title_end + "$'");
        ASSERT_EQ(found.status, 0) << "no window " << title_end;
        const std::string id = found.output.substr(0, found.output.find('\n'));
        const CommandResult sent =
            run_command("DISPLAY=" + display_ + " timeout 20 xdotool windowfocus --sync " + id + " " + commands);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }

    // Waits until no window's title ends with title_end, looking every 50
    // ms; false at the deadline.
    static bool window_gone(const std::string& title_end) {
        const Clock::time_point deadline = Clock::now() + WAIT;
        while (Clock::now() < deadline) {
            if (run_command("DISPLAY=" + display_ + " xdotool search --name '" + title_end + "$'").status != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // From the start in a window (whose title ends with title_end) to the
    // worksheet. The first reader starts only once tax90.exe runs: a reader
    // started before it and attached to its console would look to tax90.exe
    // like the shell of a console it shares.
    static void window_to_worksheet(const std::string& title_end) {
        ASSERT_EQ(run_command(window_command("read --started tax90.exe")).status, 0) << "tax90.exe never started";
        ASSERT_TRUE(read_window("tax90.exe", 10, 30, "DISCLAIMER").seen);
        ASSERT_NO_FATAL_FAILURE(press(title_end, "key space"));
        ASSERT_TRUE(read_window("tax90.exe", 1, 4, "90KOVRIN").seen);
        ASSERT_NO_FATAL_FAILURE(press(title_end, "key space"));
        ASSERT_TRUE(read_window("tax90.exe", 1, 25, "1990 INCOME TAX ").seen);
    }

    static inline std::string display_;
    static inline pid_t xvfb_ = -1;
};

struct WindowEnd {
    const char* name;
    const char* keys;  // xdotool's commands at the worksheet
    int row, column;
    const char* left_on_screen;
};

void PrintTo(const WindowEnd& end, std::ostream* out) { *out << end.name; }

class WineWindowEnds : public WineWindow, public testing::WithParamInterface<WindowEnd> {};

// A window of its own (started as a double click starts it): the end waits
// for a key under the last screen, so that the result or the fault report
// is not gone with the window; any key then closes it.
TEST_P(WineWindowEnds, WaitForAKeyUnderTheLastScreen) {
    const WindowEnd& end = GetParam();
    const auto start = start_window({"tax90"});
    ASSERT_NO_FATAL_FAILURE(window_to_worksheet("tax90\\.exe"));
    ASSERT_NO_FATAL_FAILURE(press("tax90\\.exe", end.keys));
    const Shown shown = read_window("tax90.exe", 26, 1, "Press any key to close this window.");
    ASSERT_TRUE(shown.seen) << shown.all();
    EXPECT_EQ(shown.text(1, 25, 16), "1990 INCOME TAX ") << "the last screen whole above the line";
    EXPECT_EQ(shown.text(end.row, end.column, static_cast<int>(std::strlen(end.left_on_screen))), end.left_on_screen)
        << shown.all();
    for (int row = 27; row <= 30; ++row) EXPECT_EQ(shown.text(row, 1, 120), std::string(120, ' ')) << "row " << row;
    EXPECT_TRUE(start->wait_exit(0s).timed_out) << "still waiting for the key";
    ASSERT_NO_FATAL_FAILURE(press("tax90\\.exe", "key x"));
    const ExitStatus status = start->wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(window_gone("tax90\\.exe"));
}

INSTANTIATE_TEST_SUITE_P(Ends, WineWindowEnds,
                         testing::Values(WindowEnd{"f9", "key F9", 2, 30, "? Q"},
                                         WindowEnd{"fault_report", "key S Return 1 E 3 8 Return", 5, 1,
                                                   "Error 6  at pgm-ctr: 104"}),
                         [](const testing::TestParamInfo<WindowEnd>& info) { return std::string(info.param.name); });

// From cmd, whose window is full of older lines wider than the screen:
// tax90.exe blanks the window around its screen, and at F9 it ends at once
// (cmd shares the console), leaving cmd's next lines on clean rows under
// the screen.
TEST_F(WineWindow, FromCmdTheWindowIsBlankedAroundTheScreenAndNothingWaits) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tax90-cmd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string windows_program = std::getenv("TAX90_WINDOWS_EXE") != nullptr ? std::getenv("TAX90_WINDOWS_EXE") : "";
    ASSERT_NE(windows_program, "") << "TAX90_WINDOWS_EXE names no program";
    std::replace(windows_program.begin(), windows_program.end(), '/', '\\');
    {
        std::ofstream batch(folder / "old.bat", std::ios::binary);
        batch << "@echo off\r\n"
              << "for /l %%i in (1,1,40) do echo %%i " << std::string(112, 'O') << "\r\n"
              << windows_program << "\r\n"
              << "echo tax90 ended with %errorlevel%\r\n";
    }
    std::string batch_path = "Z:" + (folder / "old.bat").string();
    std::replace(batch_path.begin(), batch_path.end(), '/', '\\');
    const auto start = start_window({"cmd", "/k", batch_path});
    ASSERT_NO_FATAL_FAILURE(window_to_worksheet("cmd\\.exe"));
    Shown shown = read_window("tax90.exe", 1, 25, "1990 INCOME TAX ");
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(shown.text(row, 81, 40), std::string(40, ' ')) << "row " << row << "\n" << shown.all();
    for (int row = 26; row <= 30; ++row) EXPECT_EQ(shown.text(row, 1, 120), std::string(120, ' ')) << "row " << row;
    EXPECT_EQ(shown.attributes.at(0).at(100), shown.attributes.at(29).at(0)) << "blanks in one attribute, the console's own";

    ASSERT_NO_FATAL_FAILURE(press("cmd\\.exe", "key F9"));
    shown = read_window("cmd.exe", 26, 1, "tax90 ended with 0");
    ASSERT_TRUE(shown.seen) << shown.all();
    EXPECT_EQ(shown.text(1, 25, 16), "1990 INCOME TAX ") << "the last screen stays";
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(shown.text(row, 81, 40), std::string(40, ' ')) << "row " << row;
    for (int row = 27; row <= 30; ++row) {
        EXPECT_EQ(shown.text(row, 1, 120).find('O'), std::string::npos) << "row " << row << "\n" << shown.all();
        EXPECT_EQ(shown.text(row, 1, 120).find("Press any key"), std::string::npos) << "row " << row;
    }
    ASSERT_NO_FATAL_FAILURE(press("cmd\\.exe", "type exit"));
    ASSERT_NO_FATAL_FAILURE(press("cmd\\.exe", "key Return"));
    const ExitStatus status = start->wait_exit(WAIT);
    EXPECT_TRUE(status.exited) << status.describe();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tax90::test
