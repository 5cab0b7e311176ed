// Raw mode, the restore on every way out, key reading, frame writing,
// window size and job control on a POSIX terminal.
#include "console/terminal.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/screen.hpp"

namespace tax90 {

namespace {

// The way out: the cursor to the start of the first row under the screen
// (a window of exactly 25 rows keeps it on its last row: the move stops at
// the bottom and nothing scrolls), colours reset, the cursor shown. The
// shell's prompt then comes under the last screen, which stays as it is.
constexpr char RESET_BYTES[] = "\x1b[26;1H\x1b[0m\x1b[?25h";
constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char CTRL_C = '\x03';

// What a signal handler needs to give the terminal back. Written before the
// handlers are installed and only read by them.
struct RestoreState {
    int in_fd = -1;
    int out_fd = -1;
    termios saved{};
    termios raw{};
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t gone = 0;
    int signal_pipe[2] = {-1, -1};
};
RestoreState restore_state;

constexpr std::array<int, 9> RESTORING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, RESTORING_SIGNALS.size()> previous_actions{};
constexpr std::array<int, 3> WATCHED_SIGNALS = {SIGWINCH, SIGTSTP, SIGCONT};
std::array<struct sigaction, WATCHED_SIGNALS.size()> previous_watched{};

// Async-signal-safe: write only.
void write_raw(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write and tcsetattr only.
void restore_terminal() {
    if (!restore_state.active) return;
    restore_state.active = 0;
    if (!restore_state.gone) write_raw(restore_state.out_fd, RESET_BYTES, sizeof RESET_BYTES - 1);
    ::tcsetattr(restore_state.in_fd, TCSAFLUSH, &restore_state.saved);
}

void enter_raw() {
    ::tcsetattr(restore_state.in_fd, TCSAFLUSH, &restore_state.raw);
    restore_state.active = 1;
    write_raw(restore_state.out_fd, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
}

extern "C" void on_fatal_signal(int sig) {
    restore_terminal();
    // SA_RESETHAND has put back the default action: end by the same signal.
    ::raise(sig);
}

// Window size and job control are handled by the main loop: the handler
// only notes the signal in the pipe that the loop polls.
extern "C" void on_watched_signal(int sig) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(restore_state.signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    ::sigaction(sig, &action, previous);
}

// Blocks the restoring signals while a frame is written, so that a restore
// never lands inside an escape sequence.
class RestoringSignalsBlocked {
public:
    RestoringSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, sig);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~RestoringSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    RestoringSignalsBlocked(const RestoringSignalsBlocked&) = delete;
    RestoringSignalsBlocked& operator=(const RestoringSignalsBlocked&) = delete;

private:
    sigset_t old_{};
};

[[noreturn]] void terminal_lost() {
    restore_state.gone = 1;
    throw TerminalGone{};
}

void write_all(int fd, std::string_view bytes) {
    RestoringSignalsBlocked blocked;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        terminal_lost();
    }
}

}  // namespace

bool erases_with_background(std::string_view term, bool in_tmux) {
    constexpr std::array<std::string_view, 12> WITH_BCE = {"xterm", "linux",   "rxvt",  "putty",     "vte",  "gnome",
                                                           "tmux",  "konsole", "kitty", "alacritty", "foot", "ms-terminal"};
    if (in_tmux && term.starts_with("screen")) return true;
    for (std::string_view name : WITH_BCE)
        if (term.starts_with(name)) return true;
    return false;
}

TerminalGuard::TerminalGuard(int in_fd, int out_fd) {
    termios saved{};
    if (::tcgetattr(in_fd, &saved) != 0) throw std::runtime_error("standard input is not a terminal");
    restore_state.in_fd = in_fd;
    restore_state.out_fd = out_fd;
    restore_state.saved = saved;
    restore_state.raw = saved;
    ::cfmakeraw(&restore_state.raw);
    restore_state.raw.c_cc[VMIN] = 1;
    restore_state.raw.c_cc[VTIME] = 0;
    restore_state.gone = 0;
    // The restore must also run after a stack overflow: the handlers get a
    // stack of their own.
    static std::array<char, std::size_t{64} * 1024> handler_stack;
    stack_t alternate{};
    alternate.ss_sp = handler_stack.data();
    alternate.ss_size = handler_stack.size();
    ::sigaltstack(&alternate, nullptr);
    for (std::size_t i = 0; i < RESTORING_SIGNALS.size(); ++i)
        install(RESTORING_SIGNALS[i], on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_ONSTACK), &previous_actions[i]);
    enter_raw();
}

TerminalGuard::~TerminalGuard() {
    restore_terminal();
    for (std::size_t i = 0; i < RESTORING_SIGNALS.size(); ++i) ::sigaction(RESTORING_SIGNALS[i], &previous_actions[i], nullptr);
}

PosixTerminal::PosixTerminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    if (::pipe2(restore_state.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
    for (std::size_t i = 0; i < WATCHED_SIGNALS.size(); ++i)
        install(WATCHED_SIGNALS[i], on_watched_signal, SA_RESTART, &previous_watched[i]);
    check_size();
}

PosixTerminal::~PosixTerminal() {
    for (std::size_t i = 0; i < WATCHED_SIGNALS.size(); ++i) ::sigaction(WATCHED_SIGNALS[i], &previous_watched[i], nullptr);
    ::close(restore_state.signal_pipe[0]);
    ::close(restore_state.signal_pipe[1]);
    restore_state.signal_pipe[0] = restore_state.signal_pipe[1] = -1;
}

void PosixTerminal::check_size() {
    winsize size{};
    // A terminal that does not tell its size is taken to be large enough.
    const bool known = ::ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    const bool small = known && (size.ws_row < SCREEN_ROWS || size.ws_col < SCREEN_COLUMNS);
    if (small) {
        // Words a user can act on: what is needed, what is there, why a
        // multiplexer's window is a row short, and the way out. The lines are
        // short, so that a narrow window still shows them whole.
        char notice[768];
        const int n = std::snprintf(notice, sizeof notice,
                                    "\x1b[0m\x1b[H\x1b[2J"
                                    "tax90 needs at least %d columns by %d rows;\r\n"
                                    "this window has %d columns by %d rows.\r\n"
                                    "\r\n"
                                    "Make the window larger and tax90 goes on\r\n"
                                    "where it was; keys typed meanwhile wait.\r\n"
                                    "Inside tmux or GNU screen the status line\r\n"
                                    "takes a row: make the terminal one row\r\n"
                                    "taller, or hide the status line.\r\n"
                                    "\r\n"
                                    "Ctrl+C leaves tax90.",
                                    SCREEN_COLUMNS, SCREEN_ROWS, size.ws_col, size.ws_row);
        write_all(out_fd_, std::string_view(notice, static_cast<std::size_t>(n)));
    }
    const bool was_small = too_small_;
    too_small_ = small;
    if (!small && was_small) frames_.repaint();
}

void PosixTerminal::suspend() {
    // Give the terminal back, stop by the default action, and take it again
    // when continued.
    restore_terminal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &default_action, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigset_t old;
    ::sigprocmask(SIG_UNBLOCK, &set, &old);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    resume();
}

void PosixTerminal::resume() {
    enter_raw();
    check_size();
    if (!too_small_) frames_.repaint();
}

void PosixTerminal::handle_signals() {
    std::array<unsigned char, 64> signals{};
    bool resize = false, stop = false, cont = false;
    for (;;) {
        const ssize_t n = ::read(restore_state.signal_pipe[0], signals.data(), signals.size());
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = signals[static_cast<std::size_t>(i)];
            resize = resize || sig == SIGWINCH;
            stop = stop || sig == SIGTSTP;
            cont = cont || sig == SIGCONT;
        }
    }
    if (stop) {
        suspend();  // resumes by itself, size check and repaint included
        while (::read(restore_state.signal_pipe[0], signals.data(), signals.size()) > 0) {
            // The SIGCONT that woke us, and anything else meanwhile, is dealt with.
        }
    } else if (cont) {
        resume();  // continued after a stop we did not see coming (SIGSTOP)
    } else if (resize) {
        const bool was_small = too_small_;
        check_size();
        // Any other size change: paint the whole screen again at the top left.
        if (!too_small_ && !was_small) frames_.repaint();
    }
}

ByteSource::Wake PosixTerminal::wait_for_bytes(std::string& bytes, int timeout_ms) {
    std::array<pollfd, 2> fds{pollfd{in_fd_, POLLIN, 0}, pollfd{restore_state.signal_pipe[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return Wake::timeout;
        if (n > 0 && fds[1].revents != 0) {
            handle_signals();
            return Wake::interrupted;
        }
        // Readable, hung up or a failed poll: the read tells.
        const std::size_t before = bytes.size();
        read_into(bytes);
        // The notice of a window too small offers Ctrl+C as the way out; the
        // keys held until then go with it. Everywhere else Ctrl+C is a key.
        if (too_small_ && bytes.find(CTRL_C, before) != std::string::npos) {
            reader_.discard();
            throw LeftAtNotice{};
        }
        return Wake::bytes;
    }
}

void PosixTerminal::read_into(std::string& bytes) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(in_fd_, buffer.data(), buffer.size());
        if (n > 0) {
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        terminal_lost();
    }
}

std::optional<KeyCode> PosixTerminal::next_key(bool wait) { return reader_.next_key(*this, wait); }

void PosixTerminal::write(std::string_view bytes) {
    if (restore_state.gone || too_small_) return;
    write_all(out_fd_, bytes);
}

}  // namespace tax90
