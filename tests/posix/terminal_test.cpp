// The POSIX terminal's guard in this process, on a pseudo-terminal of the
// test's own: a set-up that fails part way leaves nothing of itself behind,
// signals ignored from the start stay ignored, and the restore never cuts
// into an escape sequence or a character.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal.hpp"

namespace tax90 {
namespace {

constexpr std::array<int, 12> HANDLED_SIGNALS = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT,  SIGSEGV, SIGBUS,
                                                 SIGFPE,  SIGILL, SIGABRT, SIGWINCH, SIGTSTP, SIGCONT};

// A pty whose slave side stands in for the terminal.
struct Pty {
    Pty() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        // Whatever the guard writes is taken by the master without being read.
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    termios settings() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }
    int master = -1;
    int slave = -1;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Each handled signal's handler, as one text for a readable comparison.
std::string dispositions() {
    std::string out;
    for (int sig : HANDLED_SIGNALS) {
        struct sigaction action {};
        ::sigaction(sig, nullptr, &action);
        const auto handler = action.sa_handler;
        out += std::string(::strsignal(sig)) + ": " +
               (handler == SIG_DFL   ? "default"
                : handler == SIG_IGN ? "ignored"
                                     : "handler") +
               "\n";
    }
    return out;
}

bool alternate_stack_disabled() {
    stack_t now{};
    ::sigaltstack(nullptr, &now);
    return (now.ss_flags & SS_DISABLE) != 0;
}

std::vector<std::string> open_descriptors() {
    std::vector<std::string> names;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Leaves exactly one descriptor free below a low limit while it lives, so
// that the guard's pipe (two descriptors) cannot be made.
class OneDescriptorLeft {
public:
    OneDescriptorLeft() {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        const rlimit low{64, old_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
        ::close(taken_.back());
        taken_.pop_back();
    }
    ~OneDescriptorLeft() {
        for (int fd : taken_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old_);
    }
    OneDescriptorLeft(const OneDescriptorLeft&) = delete;
    OneDescriptorLeft& operator=(const OneDescriptorLeft&) = delete;

private:
    rlimit old_{};
    std::vector<int> taken_;
};

TEST(TerminalGuard, SetUpThatFailsPartWayUndoesTheStepsBeforeIt) {
    Pty pty;
    const std::string handlers_before = dispositions();
    const bool stack_disabled_before = alternate_stack_disabled();
    const termios settings_before = pty.settings();
    const std::vector<std::string> descriptors_before = open_descriptors();
    std::exception_ptr failure;
    {
        const OneDescriptorLeft limit;
        try {
            const TerminalGuard guard(pty.slave, pty.slave);
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked while the descriptors are still short: nothing is left
        // installed, and the terminal was never made raw.
        EXPECT_EQ(dispositions(), handlers_before);
        EXPECT_EQ(alternate_stack_disabled(), stack_disabled_before);
        EXPECT_TRUE(same_settings(pty.settings(), settings_before));
    }
    EXPECT_EQ(open_descriptors(), descriptors_before) << "a descriptor of the set-up left open";
    ASSERT_TRUE(failure) << "the set-up went through with one descriptor free";
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("pipe"), std::string::npos) << what;
        EXPECT_NE(what.find(std::strerror(EMFILE)), std::string::npos) << what;
    }
    // A set-up with room for everything still works after the failed one.
    {
        const TerminalGuard guard(pty.slave, pty.slave);
        EXPECT_NE(dispositions(), handlers_before);
        EXPECT_FALSE(same_settings(pty.settings(), settings_before)) << "raw while the guard lives";
    }
    EXPECT_EQ(dispositions(), handlers_before);
    EXPECT_TRUE(same_settings(pty.settings(), settings_before));
}

// Started under nohup, or by a supervisor that ignores the signals that
// end a program: the guard leaves them ignored, handles the others, and
// gives every one back as it found it.
TEST(TerminalGuard, SignalsIgnoredFromTheStartStayIgnored) {
    Pty pty;
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    const std::string before = dispositions();
    {
        const TerminalGuard guard(pty.slave, pty.slave);
        const auto handler = [](int sig) {
            struct sigaction action {};
            ::sigaction(sig, nullptr, &action);
            return action.sa_handler;
        };
        EXPECT_EQ(handler(SIGHUP), SIG_IGN);
        EXPECT_EQ(handler(SIGINT), SIG_IGN);
        EXPECT_NE(handler(SIGTERM), SIG_DFL) << "the signals not ignored are handled";
    }
    EXPECT_EQ(dispositions(), before);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// Where a frame cut by a terminal that stopped reading can take the
// restore's bytes: between sequences at once, else after the sequence or
// character the cut falls inside.
TEST(RestorePoint, NeverInsideAnEscapeSequenceOrACharacter) {
    struct Cut {
        std::string frame;
        std::size_t written;
        std::size_t point;
        const char* why;
    };
    const std::string move = "ab\x1b[12;34H";    // ESC at 2, final byte at 9
    const std::string block = "x\xe2\x96\x88y";  // a full block: 3 bytes from 1
    const std::vector<Cut> cuts = {
        {move, 0, 0, "nothing written yet"},
        {move, 2, 2, "just before the ESC"},
        {move, 3, 10, "just after the ESC"},
        {move, 4, 10, "after the '['"},
        {move, 7, 10, "among the parameters"},
        {move, 9, 10, "just before the final byte"},
        {move, 10, 10, "just after the final byte: the whole frame"},
        {move + "cd", 11, 11, "in text after the sequence"},
        {"\x1b[0m\x1b[1;2H", 4, 4, "between two sequences"},
        {"\x1b[0m\x1b[1;2H", 5, 10, "inside the second of two"},
        {"\x1b[?25l", 3, 6, "a private mode: '?' is a parameter byte"},
        {"\x1b[K", 2, 3, "an erase cut after its '['"},
        {"\x1b"
         "7x",
         1, 2, "a two-byte sequence"},
        {"\x1b[12", 3, 4, "a sequence the frame itself cuts short: the frame's end"},
        {block, 1, 1, "before the character"},
        {block, 2, 4, "after its first byte"},
        {block, 3, 4, "after its second byte"},
        {block, 4, 4, "after it"},
        {std::string(40, 'x') + "\x1b[2J", 40, 40, "text longer than a sequence, then one"},
        {"\x1b[2J" + std::string(40, 'x'), 44, 44, "long text after a sequence"},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(restore_point(c.frame, c.written), c.point);
    }
}

}  // namespace
}  // namespace tax90
