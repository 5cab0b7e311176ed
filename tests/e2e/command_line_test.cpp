// The real program's command line: --help and
// --version print to standard output and end with status 0 without touching
// the terminal, the first option read is the one that acts, "--" ends the
// options, and anything else is refused on standard error with status 2.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

constexpr auto WAIT = 10s;

// Standard output of --help: the usage line first, both options listed,
// then the keys; every line fits an 80-column terminal.
bool is_help(const std::string& out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 79) return false;
    return out.starts_with("Usage: tax90 [OPTION]\n") &&
           out.find("\n      --help     display this help and exit\n") != std::string::npos &&
           out.find("\n      --version  output version information and exit\n") != std::string::npos &&
           out.find("\nKeys:\n") != std::string::npos && out.ends_with("\n");
}

// Standard output of --version: the name and the version the build was
// given, the copyright line and the licence with its warranty disclaimer.
bool is_version(const std::string& out) {
    return out.starts_with("tax90 " TAX90_EXPECTED_VERSION "\nCopyright (C) 2026 the tax90 authors\nLicense MIT") &&
           out.ends_with("\nThere is NO WARRANTY, to the extent permitted by law.\n");
}

bool is_empty(const std::string& out) { return out.empty(); }

struct CommandLine {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool (*stdout_ok)(const std::string&);  // standard output as written
    // The complaint on standard error, after "tax90: "; nullptr: nothing on
    // standard error.
    const char* complaint;
    const char* why;
};

const std::vector<CommandLine> COMMAND_LINES = {
    {"help", {"--help"}, 0, is_help, nullptr, "the help, led by the usage line"},
    {"version", {"--version"}, 0, is_version, nullptr, "the version, the copyright and the licence"},
    {"help_then_version", {"--help", "--version"}, 0, is_help, nullptr, "the first option acts"},
    {"version_then_help", {"--version", "--help"}, 0, is_version, nullptr, "the first option acts, whichever it is"},
    {"help_then_unknown", {"--help", "--bogus"}, 0, is_help, nullptr, "the first option acts before a later one is read"},
    {"unknown_then_help", {"--bogus", "--help"}, 2, is_empty, "unrecognized option '--bogus'", "an unknown option read first"},
    {"help_prefix", {"--h"}, 0, is_help, nullptr, "a long option shortened to a prefix"},
    {"version_prefix", {"--vers"}, 0, is_version, nullptr, "a long option shortened to a prefix"},
    {"longer_than_help", {"--helper"}, 2, is_empty, "unrecognized option '--helper'", "longer than the option is not the option"},
    {"unknown", {"--bogus"}, 2, is_empty, "unrecognized option '--bogus'", "an unknown option"},
    {"unknown_with_argument",
     {"--x=1"},
     2,
     is_empty,
     "unrecognized option '--x=1'",
     "an unknown option is named with its argument"},
    {"help_with_argument",
     {"--help=yes"},
     2,
     is_empty,
     "option '--help' doesn't allow an argument",
     "the options take no argument"},
    {"version_with_argument",
     {"--version=2"},
     2,
     is_empty,
     "option '--version' doesn't allow an argument",
     "the option refused is the one named"},
    {"short_option", {"-h"}, 2, is_empty, "invalid option -- 'h'", "no short options"},
    {"short_cluster", {"-vh"}, 2, is_empty, "invalid option -- 'v'", "a cluster of short options: the first is named"},
    {"operand", {"x"}, 2, is_empty, "extra operand 'x'", "an operand: the program takes none"},
    {"empty_operand", {""}, 2, is_empty, "extra operand ''", "an empty argument is still an operand"},
    {"dash_operand", {"-"}, 2, is_empty, "extra operand '-'", "a lone dash is an operand"},
    {"two_operands", {"x", "y"}, 2, is_empty, "extra operand 'x'", "the first operand is named"},
    {"operand_then_help", {"x", "--help"}, 0, is_help, nullptr, "options are read before operands"},
    {"operand_then_unknown",
     {"x", "--bogus"},
     2,
     is_empty,
     "unrecognized option '--bogus'",
     "an unknown option before an extra operand"},
    {"help_then_end_of_options", {"--help", "--"}, 0, is_help, nullptr, "the end of the options after an option"},
    {"help_after_end_of_options",
     {"--", "--help"},
     2,
     is_empty,
     "extra operand '--help'",
     "after \"--\" an option is an operand"},
    {"operand_after_end_of_options", {"--", "x"}, 2, is_empty, "extra operand 'x'", "after \"--\" an operand is still extra"},
    {"end_of_options_twice", {"--", "--"}, 2, is_empty, "extra operand '--'", "a second \"--\" is an operand"},
};

std::string describe(const CommandLine& line) {
    std::string out = "tax90";
    for (const std::string& arg : line.args) out += " '" + arg + "'";
    return out + " (" + line.why + ")";
}

std::string refusal(const CommandLine& line) {
    return std::string("tax90: ") + line.complaint + "\nTry 'tax90 --help' for more information.\n";
}

// What a run with standard output and standard error on pipes (and
// standard input on /dev/null) wrote to each, and how it ended.
struct PipedRun {
    std::string out;
    std::string err;
    int status = -1;  // the exit status; -1 when it did not exit
};

PipedRun run_on_pipes(const std::vector<std::string>& args) {
    std::vector<std::string> strings{TAX90_PROGRAM};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    PipedRun run;
    // Both pipes read together, so that a full one cannot hold the other.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    int open_pipes = 2;
    while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    if (open_pipes > 0) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

void PrintTo(const CommandLine& line, std::ostream* out) { *out << describe(line); }

class CommandLines : public testing::TestWithParam<CommandLine> {};

// Each stream gets its own text: the help and the version on standard
// output, so that `tax90 --help | less` works, and the refusal on standard
// error, where a script's redirected output does not swallow it. On a
// terminal the answer comes before any set-up: the terminal gets the same
// text as the pipes do (its newlines made CR LF by the terminal) and nothing
// else, no escape sequence, and its settings are as they were.
TEST_P(CommandLines, AnswerOnTheRightStreamAndLeaveTheTerminalAsItWas) {
    const CommandLine& line = GetParam();
    const PipedRun piped = run_on_pipes(line.args);
    EXPECT_EQ(piped.status, line.status);
    EXPECT_TRUE(line.stdout_ok(piped.out)) << "standard output:\n" << piped.out;
    EXPECT_EQ(piped.err, line.complaint == nullptr ? "" : refusal(line));

    std::string expected;
    for (char c : piped.out + piped.err) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    PtyOptions options;
    options.args = line.args;
    PtyProgram p(TAX90_PROGRAM, options);
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, line.status);
    EXPECT_EQ(p.output().find('\x1b'), std::string::npos);
    EXPECT_EQ(p.output(), expected);
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLines, testing::ValuesIn(COMMAND_LINES),
                         [](const testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

// A help or version text that cannot be written (a full disk, here
// /dev/full) is reported ("tax90: write error", status 1), so that
// a script does not take the missing text for a success.
TEST(CommandLine, FailedWriteOfTheHelpOrTheVersionIsReported) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        int err_pipe[2];
        ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int full = ::open("/dev/full", O_WRONLY);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::dup2(full, STDOUT_FILENO);
            ::dup2(err_pipe[1], STDERR_FILENO);
            ::execl(TAX90_PROGRAM, TAX90_PROGRAM, option, nullptr);
            ::_exit(127);
        }
        ::close(err_pipe[1]);
        std::string err;
        char buffer[256];
        for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) err.append(buffer, static_cast<std::size_t>(n));
            if (n < 0 && errno != EINTR) break;
        }
        ::close(err_pipe[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(err, "tax90: write error\n");
    }
}

// "--" alone ends the options and leaves no operand: the program runs.
TEST(CommandLine, EndOfOptionsAloneRunsTheProgram) {
    PtyOptions options;
    options.args = {"--"};
    PtyProgram p(TAX90_PROGRAM, options);
    ASSERT_TRUE(pass_start_screens(p, WAIT)) << p.screen_text();
    p.send(xterm::F9);
    const ExitStatus status = p.wait_exit(WAIT);
    ASSERT_TRUE(status.exited) << status.describe();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(termios_differences(p.settings_before(), p.settings_now()), "");
}

}  // namespace
}  // namespace tax90::test
