// The real program's command line: --help and --version print to standard
// output and end with status 0 without touching the terminal; any other
// argument is refused on standard error with status 2.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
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
constexpr const char* USAGE_LINE = "Usage: tax90 [--help | --version]";

// Standard output of --help: the usage line first, both options listed.
bool is_help(const std::string& out) {
    return out.starts_with(std::string(USAGE_LINE) + "\n") &&
           out.find("\n  --help     show this help and exit\n") != std::string::npos &&
           out.find("\n  --version  show the version and exit\n") != std::string::npos;
}

// Standard output of --version: "tax90 MAJOR.MINOR.PATCH" and a newline.
bool is_version(const std::string& out) {
    const std::string prefix = "tax90 ";
    if (!out.starts_with(prefix) || !out.ends_with("\n")) return false;
    int dots = 0;
    bool digit_before = false;
    for (char c : out.substr(prefix.size(), out.size() - prefix.size() - 1)) {
        if (c >= '0' && c <= '9') {
            digit_before = true;
        } else if (c == '.' && digit_before) {
            ++dots;
            digit_before = false;
        } else {
            return false;
        }
    }
    return dots == 2 && digit_before;
}

bool is_empty(const std::string& out) { return out.empty(); }

struct CommandLine {
    std::vector<std::string> args;
    int status;
    bool (*stdout_ok)(const std::string&);  // standard output as written
    // The argument named on standard error; nullptr: nothing on standard
    // error.
    const char* refused;
    const char* why;
};

const std::vector<CommandLine> COMMAND_LINES = {
    {{"--help"}, 0, is_help, nullptr, "the help, led by the usage line"},
    {{"--version"}, 0, is_version, nullptr, "the version alone, on one line"},
    {{"--bogus"}, 2, is_empty, "--bogus", "an unknown option"},
    {{"x"}, 2, is_empty, "x", "an operand: the program takes none"},
    {{""}, 2, is_empty, "", "an empty argument is still an argument"},
    {{"--help", "extra"}, 2, is_empty, "extra", "an option takes nothing after it: the extra is named"},
    {{"--version", "--help"}, 2, is_empty, "--help", "two options: the second is named"},
    {{"-h"}, 2, is_empty, "-h", "no short forms"},
};

std::string describe(const CommandLine& line) {
    std::string out = "tax90";
    for (const std::string& arg : line.args) out += " '" + arg + "'";
    return out + " (" + line.why + ")";
}

std::string refusal(const CommandLine& line) {
    return std::string("tax90: unrecognized argument '") + line.refused + "'\n" + USAGE_LINE + "\n";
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

// Each stream gets its own text: the help and the version on standard
// output, so that `tax90 --help | less` works, and the refusal on standard
// error, where a script's redirected output does not swallow it.
TEST(CommandLine, WritesToTheRightStreamAndEndsWithTheRightStatus) {
    for (const CommandLine& line : COMMAND_LINES) {
        SCOPED_TRACE(describe(line));
        const PipedRun run = run_on_pipes(line.args);
        EXPECT_EQ(run.status, line.status);
        EXPECT_TRUE(line.stdout_ok(run.out)) << "standard output:\n" << run.out;
        EXPECT_EQ(run.err, line.refused == nullptr ? "" : refusal(line));
    }
}

// On a terminal the answer comes before any set-up: the terminal gets the
// same text as the pipes do (its newlines made CR LF by the terminal) and
// nothing else, no escape sequence, and its settings are as they were.
TEST(CommandLine, LeavesTheTerminalAsItWas) {
    for (const CommandLine& line : COMMAND_LINES) {
        SCOPED_TRACE(describe(line));
        const PipedRun piped = run_on_pipes(line.args);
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
}

}  // namespace
}  // namespace tax90::test
